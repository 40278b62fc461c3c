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
    required property ReauthenticatePageState flow

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("验证身份", "Verify your identity")
        canGoBack: true
        onBack: Views.popPage()
    }

    Connections {
        // Qt 6.4's lint does not follow this state to QObject on its own.
        target: page.flow as QtObject
        function onVerified() { Views.popPage(true) }
    }

    AsyncView {
        anchors.fill: parent
        face: page.flow.face
        retry: () => page.flow.retry()
        content: Component {
            ScrollColumn {
                Text {
                    objectName: "reauthenticateIntro"
                    text: page.flow.intro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelInk.secondary
                }
                SecretField {
                    objectName: "currentPasswordRow"
                    inputKey: "currentPassword"
                    label: L10n.pick("当前登录密码", "Current login password")
                    errorText: page.flow.passwordError
                    enabled: !page.flow.busy
                    text: page.flow.password
                    onEdited: t => page.flow.password = t
                    onSubmitted: page.flow.submit()
                }
                QelTextInput {
                    objectName: "authenticatorCodeRow"
                    inputKey: "authenticatorCode"
                    visible: page.flow.showsCode
                    label: L10n.pick("认证器验证码 / 恢复码", "Authenticator / recovery code")
                    autocorrect: false
                    enableSuggestions: false
                    hideCounter: true
                    errorText: page.flow.codeError
                    enabled: !page.flow.busy
                    text: page.flow.code
                    onEdited: t => page.flow.code = t
                    onSubmitted: page.flow.submit()
                }
                QelSubmitButton {
                    objectName: "reauthenticateOk"
                    label: L10n.pick("确定", "OK")
                    busy: page.flow.busy
                    onPressed: page.flow.submit()
                }
            }
        }
    }
}
