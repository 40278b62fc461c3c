import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AccountSecurity

// "Account and security": the account name, the sign-in factors and the activity rows.
Page {
    id: page
    objectName: "accountSecurityPage"
    property bool pushed: false

    AccountSecurityPageState {
        id: pageState
        pushed: page.pushed
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("账号与安全", "Account and security")
        canGoBack: true
        onBack: pageState.back()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        content: Component {
            ScrollColumn {
                sideMargin: 0
                spacing: 0
                SectionLabel { text: L10n.pick("账号信息", "Account details") }
                Section {
                    ListItem {
                        QelListRow {
                            objectName: "securityAccountRow"
                            title: L10n.pick("账号", "Account")
                            subtitle: pageState.account
                            trailing: ToolButton {
                                objectName: "copyAccount"
                                text: "⧉"
                                ToolTip.visible: hovered
                                ToolTip.text: L10n.pick("复制账号", "Copy account")
                                Accessible.name: ToolTip.text
                                onClicked: pageState.copyAccount()
                            }
                        }
                    }
                }
                SectionLabel { text: L10n.pick("登录与身份验证", "Sign-in & verification") }
                Section {
                    Repeater {
                        model: pageState.signInRows
                        SettingsRow {
                            required property securityRowValue modelData
                            objectName: "security-" + modelData.key
                            width: parent ? parent.width : 0
                            title: modelData.title
                            icon: modelData.icon
                            value: modelData.value
                            onTapped: pageState.open(modelData.key)
                        }
                    }
                }
                SecurityHint {
                    visible: pageState.showsUnenforcedHint
                    height: visible ? implicitHeight : 0
                    text: L10n.pick("已绑定认证器，但当前站点未启用登录双重验证。",
                                    "Authenticator linked; this server does not currently require it at sign-in.")
                }
                SectionLabel { text: L10n.pick("登录设备与记录", "Devices & security activity") }
                Section {
                    Repeater {
                        model: pageState.activityRows
                        SettingsRow {
                            required property securityRowValue modelData
                            objectName: "security-" + modelData.key
                            width: parent ? parent.width : 0
                            title: modelData.title
                            icon: modelData.icon
                            value: modelData.value
                            onTapped: pageState.open(modelData.key)
                        }
                    }
                }
                SecurityHint {
                    text: L10n.pick("登录密码与认证器用于保护账号。退出设备不能远程擦除其已保存的数据。",
                                    "Login passwords and authenticators protect your account. Signing a device out does not erase its saved data.")
                }
            }
        }
    }
}
