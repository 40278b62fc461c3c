pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// "Verify your identity": the current password, and a code once an authenticator is
// linked; closes with true when the proof is verified, with nothing on back.
Page {
    id: page
    objectName: "reauthenticatePage"
    required property ReauthenticatePageState state

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("验证身份", "Verify your identity")
        canGoBack: true
        onBack: Views.popPage()
    }

    Connections {
        target: page.state
        function onVerified() { Views.popPage(true) }
    }

    AsyncView {
        anchors.fill: parent
        face: page.state.face
        retry: () => page.state.retry()
        content: Component {
            ScrollColumn {
                Text {
                    objectName: "reauthenticateIntro"
                    text: page.state.intro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelInk.secondary
                }
                SecretField {
                    objectName: "currentPasswordRow"
                    inputKey: "currentPassword"
                    label: L10n.pick("当前登录密码", "Current login password")
                    errorText: page.state.passwordError
                    enabled: !page.state.busy
                    text: page.state.password
                    onEdited: t => page.state.password = t
                    onSubmitted: page.state.submit()
                }
                QelTextInput {
                    objectName: "authenticatorCodeRow"
                    inputKey: "authenticatorCode"
                    visible: page.state.showsCode
                    label: L10n.pick("认证器验证码 / 恢复码", "Authenticator / recovery code")
                    autocorrect: false
                    enableSuggestions: false
                    hideCounter: true
                    errorText: page.state.codeError
                    enabled: !page.state.busy
                    text: page.state.code
                    onEdited: t => page.state.code = t
                    onSubmitted: page.state.submit()
                }
                QelSubmitButton {
                    objectName: "reauthenticateOk"
                    label: L10n.pick("确定", "OK")
                    busy: page.state.busy
                    onPressed: page.state.submit()
                }
            }
        }
    }
}
