import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AccountSecurity

// "Two-step verification": link, replace or remove the authenticator, regenerate the
// recovery codes; every action verifies the identity first.
Page {
    id: page
    objectName: "mfaSettingsPage"

    MfaSettingsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("双重验证", "Two-step verification")
        canGoBack: true
        onBack: Views.popPage()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        content: Component {
            ScrollColumn {
                sideMargin: 0
                spacing: 0
                SecurityHint { objectName: "mfaStatus"; text: pageState.statusText }
                SecurityHint {
                    text: L10n.pick("支持标准 TOTP 认证器。恢复码可在认证器遗失时验证身份，每个仅用一次。密码找回不会移除双重验证。",
                                    "Use any standard TOTP authenticator. Each recovery code can verify your identity once if you lose the authenticator. Password recovery does not remove this protection.")
                }
                Section {
                    SettingsRow {
                        objectName: "mfaSetup"
                        width: parent ? parent.width : 0
                        title: pageState.setupLabel
                        tappable: !pageState.busy
                        onTapped: pageState.act("mfa_setup")
                    }
                    SettingsRow {
                        objectName: "mfaRecovery"
                        width: parent ? parent.width : 0
                        visible: pageState.bound
                        title: L10n.pick("重新生成恢复码", "Regenerate recovery codes")
                        tappable: !pageState.busy
                        onTapped: pageState.act("mfa_recovery")
                    }
                }
                SecurityHint {
                    objectName: "recoveryRemaining"
                    visible: pageState.bound
                    height: visible ? implicitHeight : 0
                    text: pageState.recoveryText
                }
                Section {
                    visible: pageState.bound
                    height: visible ? implicitHeight : 0
                    ListItem {
                        width: parent ? parent.width : 0
                        QelListRow {
                            objectName: "mfaDisable"
                            title: ""
                            tappable: !pageState.busy
                            onTapped: pageState.act("mfa_disable")
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 16
                                text: L10n.pick("关闭双重验证", "Remove authenticator")
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodyLarge.size
                                color: QelTheme.scheme.error
                            }
                        }
                    }
                }
                LoadingState {
                    visible: pageState.busy
                    height: visible ? implicitHeight : 0
                }
            }
        }
    }
}
