pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// Sets, changes or resets the pay password, one step at a time: the sign-in password (and
// identity number), the current pay password, the new one and its repeat.
Page {
    id: page
    objectName: "payPasswordPage"
    property int mode: 0
    property bool verified: false

    PayPasswordPageState {
        id: pageState
        mode: page.mode
        verified: page.verified
        onCloseRequested: result => Views.popPage(result)
        onFocusReleased: pad.forceActiveFocus()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        id: identityStep
        visible: pageState.step === 0
        anchors.fill: parent
        Text {
            text: pageState.prompt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyLarge.size
            color: QelTheme.tokens.ink
        }
        SecretField {
            id: loginPassword
            objectName: "payLoginPassword"
            inputKey: "payLoginPassword"
            label: L10n.pick("登录密码", "Sign-in password")
            hint: L10n.pick("登录密码", "Sign-in password")
            autofocus: true
            hidden: !pageState.passwordShown
            onHiddenChanged: pageState.passwordShown = !hidden
            text: pageState.loginPassword
            onEdited: t => pageState.loginPassword = t
            onSubmitted: if (!pageState.asksIdentityNumber) pageState.identityNext(); else idNumber.input.forceActiveFocus()
        }
        QelTextInput {
            id: idNumber
            objectName: "payIdNumber"
            inputKey: "payIdNumber"
            visible: pageState.asksIdentityNumber
            label: L10n.pick("身份证号", "ID number")
            hint: L10n.pick("请输入 18 位身份证号", "Enter the 18-character ID number")
            maxLength: 18
            hideCounter: true
            autocorrect: false
            enableSuggestions: false
            capitalizeCharacters: true
            text: pageState.idNumber
            onEdited: t => pageState.idNumber = t
            onSubmitted: pageState.identityNext()
        }
        Text {
            objectName: "payIdentityError"
            visible: pageState.error.length > 0
            text: pageState.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.danger
        }
        QelSubmitButton {
            objectName: "payIdentityNext"
            label: L10n.pick("下一步", "Next")
            onPressed: pageState.identityNext()
        }
    }

    Item {
        id: pinArea
        visible: pageState.step !== 0
        anchors.fill: parent
        Flickable {
            anchors.top: parent.top
            anchors.bottom: pad.top
            width: parent.width
            contentHeight: pinColumn.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: pinColumn
                y: 32
                width: Math.min(parent.width - 32, 480)
                x: (parent.width - width) / 2
                spacing: 16
                Text {
                    objectName: "payStepPrompt"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.prompt
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
                PinBoxes {
                    width: Math.min(parent.width, 360)
                    anchors.horizontalCenter: parent.horizontalCenter
                    count: pageState.pin.count
                }
                Text {
                    objectName: "payStepError"
                    visible: pageState.error.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.tokens.danger
                }
                WalletNote {
                    visible: pageState.note.length > 0
                    width: parent.width
                    centred: true
                    text: pageState.note
                }
                QelSpinner {
                    visible: pageState.busy
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
        }
        // Takes the keyboard focus again on every step.
        NumberPad {
            id: pad
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            width: Math.min(parent.width - 32, 480)
            x: (parent.width - width) / 2
            controller: pageState.pin
        }
        readonly property int step: pageState.step
        onStepChanged: if (visible) pad.forceActiveFocus()
        onVisibleChanged: if (visible) pad.forceActiveFocus()
    }
}
