import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AccountSecurity

// The login password: changed after identity verification, or reset with a code sent to
// the account's e-mail or phone ("/forgot-password").
Page {
    id: page
    objectName: "loginPasswordPage"
    property bool forgot: false

    LoginPasswordPageState {
        id: pageState
        forgot: page.forgot
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: pageState.back()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        content: Component {
            ScrollColumn {
                Text {
                    objectName: "passwordRules"
                    text: pageState.rulesText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelInk.secondary
                }
                QelSegmented {
                    objectName: "resetMethod"
                    visible: pageState.forgot
                    segments: [{ label: L10n.pick("邮箱", "Email"), value: "email" },
                               { label: L10n.pick("手机号", "Phone number"), value: "mobile" }]
                    value: pageState.method
                    onChanged: v => pageState.method = v
                }
                QelTextInput {
                    objectName: "resetContactRow"
                    inputKey: "resetContact"
                    visible: pageState.forgot
                    label: pageState.contactLabel
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    inputMethodHints: pageState.method === "mobile" ? Qt.ImhDialableCharactersOnly : Qt.ImhEmailCharactersOnly
                    enabled: !pageState.busy
                    text: pageState.contact
                    onEdited: t => pageState.contact = t
                }
                QelTextInput {
                    objectName: "resetCodeRow"
                    inputKey: "resetCode"
                    visible: pageState.forgot
                    label: pageState.codeLabel
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    inputMethodHints: Qt.ImhDigitsOnly
                    enabled: !pageState.busy
                    text: pageState.code
                    onEdited: t => pageState.code = t
                    suffix: Button {
                        objectName: "sendResetCode"
                        flat: true
                        text: L10n.pick("获取验证码", "Send code")
                        enabled: !pageState.busy
                        onClicked: pageState.send()
                    }
                }
                SecretField {
                    objectName: "newPasswordRow"
                    inputKey: "newPassword"
                    newPassword: true
                    label: L10n.pick("新登录密码", "New login password")
                    enabled: !pageState.busy
                    text: pageState.newPassword
                    onEdited: t => pageState.newPassword = t
                }
                SecretField {
                    objectName: "confirmPasswordRow"
                    inputKey: "confirmPassword"
                    newPassword: true
                    label: L10n.pick("确认密码", "Confirm password")
                    enabled: !pageState.busy
                    text: pageState.confirmation
                    onEdited: t => pageState.confirmation = t
                    onSubmitted: pageState.save()
                }
                QelSubmitButton {
                    objectName: "savePassword"
                    label: L10n.pick("确定", "OK")
                    busy: pageState.busy
                    onPressed: pageState.save()
                }
            }
        }
    }
}
