import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AccountSecurity

// "Link authenticator": the service's key as a QR code and as text, confirmed with a code.
Page {
    id: page
    objectName: "mfaSetupPage"
    required property MfaSetupPageState flow

    Connections {
        // Qt 6.4's lint does not follow this state to QObject on its own.
        target: page.flow as QtObject
        function onCloseRequested() { Views.popPage() }
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("绑定认证器", "Link authenticator")
        canGoBack: true
        onBack: Views.popPage()
    }

    AsyncView {
        anchors.fill: parent
        face: page.flow.face
        // A key that could not be prepared cannot be retried on this page: leave it.
        retry: () => Views.popPage()
        content: Component {
            ScrollColumn {
                Item {
                    implicitHeight: 220
                    QrCode {
                        objectName: "mfaQr"
                        width: 220
                        height: 220
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.flow.uri
                    }
                }
                TextEdit {
                    objectName: "mfaSecret"
                    text: page.flow.secret
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    horizontalAlignment: TextEdit.AlignHCenter
                    wrapMode: TextEdit.WrapAnywhere
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    font.family: "monospace"
                    color: QelTheme.tokens.ink
                    selectionColor: QelTheme.comp.selection
                }
                Text {
                    text: L10n.pick("在认证器中扫码或手动录入密钥，再输入验证码。请勿把二维码或密钥发给其他人。",
                                    "Scan or enter this key in your authenticator, then enter its code. Keep the QR code and key private.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelInk.secondary
                }
                QelTextInput {
                    objectName: "mfaCodeRow"
                    inputKey: "mfaCode"
                    label: L10n.pick("认证器验证码", "Authenticator code")
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    inputMethodHints: Qt.ImhDigitsOnly
                    enabled: !page.flow.busy
                    text: page.flow.code
                    onEdited: t => page.flow.code = t
                    onSubmitted: page.flow.confirm()
                }
                QelSubmitButton {
                    objectName: "confirmMfa"
                    label: L10n.pick("确定", "OK")
                    busy: page.flow.busy
                    onPressed: page.flow.confirm()
                }
            }
        }
    }
}
