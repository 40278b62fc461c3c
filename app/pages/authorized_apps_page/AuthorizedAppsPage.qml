import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AuthorizedApps

// "Authorized apps": the consents given to outside applications, each with a revoke button.
Page {
    id: page
    objectName: "authorizedAppsPage"

    AuthorizedAppsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("已授权应用", "Authorized apps")
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "grantsRefresh"
                text: "↻"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("刷新", "Refresh")
                Accessible.name: ToolTip.text
                onClicked: pageState.reload()
            }
        ]
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.reload()
        empty: Component {
            EmptyState {
                objectName: "grantsEmpty"
                icon: "▦"
                title: L10n.pick("没有已授权的应用", "No authorized apps")
            }
        }
        content: Component {
            ScrollColumn {
                sideMargin: 0
                spacing: 0
                SecurityHint {
                    text: L10n.pick("每条记录是一次明确同意的第三方应用授权；撤销后该应用的访问令牌立即失效，下次使用需要重新同意。",
                                    "Each entry is a consent given to a third-party app. Revoking invalidates its access tokens immediately.")
                }
                Section {
                    Repeater {
                        model: pageState.rows
                        ListItem {
                            id: grantRow
                            required property grantRowValue modelData
                            required property int index
                            width: parent ? parent.width : 0
                            QelListRow {
                                objectName: "grant"
                                title: grantRow.modelData.title
                                subtitle: grantRow.modelData.scopes + "\n" + grantRow.modelData.times
                                leading: IconDisc { icon: "▦"; size: 36 }
                                trailing: ToolButton {
                                    objectName: "revokeGrant"
                                    visible: grantRow.modelData.revocable
                                    text: "⊘"
                                    ToolTip.visible: hovered
                                    ToolTip.text: L10n.pick("撤销授权", "Revoke")
                                    Accessible.name: ToolTip.text
                                    onClicked: pageState.revoke(grantRow.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
