import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AccountSecurity

// The phone number (`mobile`) or the e-mail address of the account.
Page {
    id: page
    objectName: "secureContactPage"
    property bool mobile: false

    SecureContactPageState {
        id: pageState
        mobile: page.mobile
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        content: Component {
            ScrollColumn {
                Text {
                    objectName: "contactStatus"
                    text: pageState.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    font.weight: Font.DemiBold
                    color: QelTheme.scheme.onSurface
                }
                Text {
                    objectName: "smsNote"
                    visible: pageState.showsSmsNote
                    text: L10n.pick("当前服务尚未配置账号安全短信，请联系管理员配置。",
                                    "Account security SMS is not configured. Contact the administrator.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.scheme.error
                }
                Text {
                    text: pageState.intro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelInk.secondary
                }
                QelTextInput {
                    objectName: "newContactRow"
                    inputKey: "newContact"
                    label: pageState.contactLabel
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    inputMethodHints: page.mobile ? Qt.ImhDialableCharactersOnly : Qt.ImhEmailCharactersOnly
                    enabled: !pageState.busy
                    text: pageState.contact
                    onEdited: t => pageState.contact = t
                }
                QelTextInput {
                    objectName: "oldCodeRow"
                    inputKey: "oldCode"
                    visible: pageState.showsOldCode
                    label: pageState.oldCodeLabel
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    enabled: !pageState.busy
                    text: pageState.oldCode
                    onEdited: t => pageState.oldCode = t
                }
                QelTextInput {
                    objectName: "newCodeRow"
                    inputKey: "newCode"
                    label: pageState.newCodeLabel
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    enabled: !pageState.busy
                    text: pageState.newCode
                    onEdited: t => pageState.newCode = t
                }
                Button {
                    objectName: "sendContactCodes"
                    flat: true
                    text: pageState.sendLabel
                    enabled: pageState.sendEnabled
                    onClicked: pageState.send()
                }
                QelSubmitButton {
                    objectName: "saveContact"
                    label: L10n.pick("确定", "OK")
                    enabled: pageState.okEnabled
                    busy: pageState.busy
                    onPressed: pageState.save()
                }
            }
        }
    }
}
