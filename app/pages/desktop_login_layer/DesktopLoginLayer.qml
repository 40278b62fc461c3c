pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Pages.DesktopLogin

// Around the app content: the dialog of a browser's or sibling program's sign-in, modal over
// every screen while a request waits for the user.
Item {
    id: layer
    default property alias content: holder.data

    DesktopLoginLayerState { id: layerState }

    Item {
        id: holder
        anchors.fill: parent
    }

    // Over every screen, pushed pages included: the window's overlay layer.
    Popup {
        id: barrier
        objectName: "desktopLoginBarrier"
        parent: Overlay.overlay
        anchors.centerIn: parent
        visible: layerState.face.shown
        modal: true
        dim: true
        padding: 0
        // Left only by a decision; Escape rejects like the close of any dialog.
        closePolicy: Popup.NoAutoClose
        background: Item {}
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

        QelDialog {
            id: dialog
            objectName: "desktopLoginDialog"
            implicitWidth: 428
            maxHeight: (barrier.parent ? barrier.parent.height : 600) - 48
            Keys.onEscapePressed: layerState.reject()
            title: L10n.pick("允许网页登录？", "Allow browser sign-in?")

            Column {
                width: parent ? parent.width : 0
                spacing: 8
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "🖥"
                    font.pixelSize: 28
                }
                Repeater {
                    model: [
                        L10n.pick("网页请求使用当前电脑账号登录。", "The website wants to sign in with this desktop account."),
                        layerState.face.host,
                        layerState.face.deviceName,
                        layerState.face.ip,
                        layerState.face.asksCode
                            ? L10n.pick("请输入网页或程序上显示的六位核对码，一致才能允许登录。",
                                        "Enter the six-digit code shown by the website or program; only a matching code allows the sign-in.")
                            : L10n.pick("此请求没有核对码，只能拒绝。", "This request has no matching code and can only be rejected.")
                    ]
                    Text {
                        required property string modelData
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: Design.tones.ink
                    }
                }
                QelCodeInput {
                    id: codeInput
                    objectName: "desktopLoginCode"
                    visible: layerState.face.showsCodeField
                    width: parent.width
                    enabled: !layerState.face.deciding
                    error: layerState.codeError.length > 0
                    semanticLabel: L10n.pick("核对码", "Matching code")
                    text: layerState.typedCode
                    onTextChanged: layerState.typedCode = text
                }
                Text {
                    objectName: "desktopLoginCodeError"
                    visible: layerState.codeError.length > 0
                    width: parent.width
                    text: layerState.codeError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: QelTheme.tokens.danger
                }
                QelSpinner {
                    visible: layerState.face.deciding
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Text {
                    objectName: "desktopLoginError"
                    visible: layerState.face.errorText.length > 0
                    width: parent.width
                    text: layerState.face.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: QelTheme.tokens.danger
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    Button {
                        id: rejectButton
                        objectName: "desktopLoginReject"
                        visible: layerState.face.offersReject
                        flat: true
                        enabled: !layerState.face.deciding
                        text: L10n.pick("拒绝登录", "Reject")
                        onClicked: layerState.reject()
                    }
                    Button {
                        objectName: "desktopLoginAllow"
                        visible: layerState.face.offersAllow
                        highlighted: true
                        enabled: !layerState.face.deciding
                        text: L10n.pick("允许登录", "Allow")
                        onClicked: layerState.allow()
                    }
                    Button {
                        objectName: "desktopLoginRetry"
                        visible: layerState.face.retryLabel.length > 0
                        highlighted: true
                        enabled: !layerState.face.deciding
                        text: layerState.face.retryLabel
                        onClicked: layerState.retry()
                    }
                }
            }
        }
        // The safe answer takes the focus, so a stray Enter never allows a sign-in.
        onOpened: rejectButton.forceActiveFocus()
    }
}
