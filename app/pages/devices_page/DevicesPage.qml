import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Devices

// "Login devices": the account's sessions, with signing out one or all other devices.
Page {
    id: page
    objectName: "devicesPage"

    DevicesPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("登录设备", "Login devices")
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "devicesRefresh"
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
        content: Component {
            ScrollColumn {
                sideMargin: 0
                spacing: 0
                SecurityHint { text: pageState.explanation }
                Section {
                    ListItem {
                        QelListRow {
                            objectName: "revokeOthers"
                            title: L10n.pick("退出其他所有设备", "Sign out all other devices")
                            leading: IconDisc { icon: "⇥"; size: 36 }
                            tappable: !pageState.busy
                            onTapped: pageState.revokeOthers()
                        }
                    }
                }
                Section {
                    Repeater {
                        model: pageState.rows
                        ListItem {
                            id: deviceRow
                            required property deviceRowValue modelData
                            required property int index
                            width: parent ? parent.width : 0
                            QelListRow {
                                objectName: "device"
                                title: deviceRow.modelData.title
                                // The row shows two subtitle lines: the address beside the sign-in time.
                                subtitle: (deviceRow.modelData.ip.length > 0 ? deviceRow.modelData.ip + " · " : "")
                                          + deviceRow.modelData.signedIn + "\n" + deviceRow.modelData.lastActive
                                leading: IconDisc { icon: deviceRow.modelData.icon; size: 36 }
                                trailing: ToolButton {
                                    objectName: "revokeDevice"
                                    visible: !deviceRow.modelData.current
                                    text: "⇥"
                                    ToolTip.visible: hovered
                                    ToolTip.text: L10n.pick("移除设备", "Remove device")
                                    Accessible.name: ToolTip.text
                                    onClicked: pageState.revoke(deviceRow.index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
