pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// The pay sheet's content: close and heading, what is paid, the amount, the boxes, "forgot
// password" and the keypad. It closes once its state finished; the state keeps the answer.
Item {
    id: root
    objectName: "paySheet"
    // Set by the sheet or page that holds this view.
    property var sheet: null
    property PaySheetState state: sheet && sheet.options ? sheet.options.state : null
    signal closeRequested()
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 16

    function close() {
        if (sheet)
            sheet.finish(true)
        root.closeRequested()
    }
    Connections {
        target: root.state
        function onFinished() { root.close() }
    }

    Column {
        id: column
        x: 16
        width: root.width - 32
        spacing: 12
        Item {
            width: parent.width
            height: 52
            ToolButton {
                objectName: "paySheetClose"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("关闭", "Close")
                Accessible.name: L10n.pick("关闭", "Close")
                onClicked: {
                    if (root.sheet)
                        root.sheet.finish(undefined)
                    root.closeRequested()
                }
                QelIcon { anchors.centerIn: parent; glyph: QelIcon.Close; size: 22; color: QelTheme.tokens.ink }
            }
            Text {
                anchors.centerIn: parent
                text: L10n.pick("请输入支付密码", "Enter your pay password")
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.state ? root.state.title : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Design.tones.inkSecondary
        }
        Text {
            objectName: "paySheetAmount"
            visible: root.state !== null && root.state.hasAmount
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.state ? root.state.amount : ""
            textFormat: Text.PlainText
            font.pixelSize: 34
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        PinBoxes {
            width: Math.min(parent.width, 360)
            anchors.horizontalCenter: parent.horizontalCenter
            count: root.state ? root.state.pin.count : 0
        }
        Item {
            width: parent.width
            height: forgot.implicitHeight
            Button {
                id: forgot
                objectName: "paySheetForgot"
                anchors.right: parent.right
                flat: true
                text: L10n.pick("忘记密码", "Forgot password")
                onClicked: if (root.state) root.state.forgot()
            }
        }
        NumberPad {
            width: parent.width
            controller: root.state ? root.state.pin : null
        }
    }
}
