pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A fixed-length verification code in cells. Typed or pasted text keeps its digits only, the
// first `length` of them; `completed` reports the code once each time it becomes complete.
Item {
    id: root
    property string inputKey
    property alias text: input.text
    property int length: 6
    property bool autofocus: false
    property bool error: false
    property string semanticLabel
    readonly property alias input: input
    readonly property int activeCell: QelLayout.activeCodeCell(input.length, length, input.activeFocus,
                                                               enabled, error)
    signal completed(string code)

    implicitWidth: length * 52 + (length - 1) * 8
    implicitHeight: 54
    Accessible.role: Accessible.Grouping
    Accessible.name: semanticLabel

    QelCodeTracker {
        id: tracker
        length: root.length
        onCompleted: code => root.completed(code)
    }

    // The real input fills the control under the cells, so taps reach it; its own text is not
    // drawn.
    TextInput {
        id: input
        objectName: root.inputKey
        anchors.fill: parent
        color: "transparent"
        selectionColor: "transparent"
        selectedTextColor: "transparent"
        cursorVisible: false
        cursorDelegate: Item {}
        font.pixelSize: 1
        focus: root.autofocus
        enabled: root.enabled
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        Component.onCompleted: tracker.restart(text)
        onTextChanged: {
            const kept = QelLayout.codeDigits(text, root.length)
            if (kept !== text) {
                text = kept // the filtered text comes back here
                return
            }
            tracker.text = text
        }
    }

    Row {
        id: cells
        anchors.fill: parent
        spacing: 8
        enabled: false
        readonly property real share: (width - (root.length - 1) * spacing) / Math.max(1, root.length)
        Repeater {
            model: root.length
            Item {
                id: slot
                required property int index
                readonly property bool active: index === root.activeCell
                width: cells.share
                height: 54
                QelShape {
                    objectName: "codeCell" + slot.index
                    readonly property bool active: slot.active
                    width: Math.min(52, parent.width)
                    height: parent.height
                    anchors.horizontalCenter: parent.horizontalCenter
                    radius: 14
                    color: QelTheme.comp.fieldFill
                    borderColor: root.error ? QelTheme.scheme.error
                               : slot.active ? QelTheme.scheme.primary : QelTheme.tokens.hairline
                    borderWidth: slot.active ? 1.6 : 1
                    Behavior on borderColor { ColorAnimation { duration: QelTheme.motion.duration(160) } }
                    QelShadow {
                        z: -1
                        anchors.fill: parent
                        radius: 14
                        shadows: slot.active ? [{ color: Qt.alpha(QelTheme.scheme.primary, 0.16), dx: 0, dy: 2, blur: 12 }] : []
                    }
                    Text {
                        anchors.centerIn: parent
                        text: input.text.charAt(slot.index)
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: QelTheme.tokens.ink
                    }
                }
            }
        }
    }
}
