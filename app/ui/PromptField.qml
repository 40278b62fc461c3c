pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui

// The field of the one-field prompt: focused at once, with a character counter; with one
// line Enter submits, with more Enter adds a line.
LabeledField {
    id: root
    property PromptDialogState state: null
    readonly property bool singleLine: state ? state.maxLines <= 1 : true
    readonly property Item input: singleLine ? line : area
    note: state ? state.hint : ""
    // Take the focus once the field shows: the dialog may open before or after it is made.
    onVisibleChanged: if (visible) focusSoon.restart()
    Component.onCompleted: if (visible) focusSoon.restart()
    Timer { id: focusSoon; interval: 0; onTriggered: root.input.forceActiveFocus() }

    function submit() {
        // The dialog around this field answers "submit" like its OK action.
        for (let p = root.parent; p; p = p.parent) {
            if (p.actions !== undefined && typeof p.chosen === "function") {
                p.chosen(root.state ? root.state.submitIndex : 1)
                return
            }
        }
    }

    Item {
        height: (root.singleLine ? line.height : area.height) + counter.height + 2
        TextField {
            id: line
            objectName: "promptInput"
            visible: root.singleLine
            width: parent.width
            text: root.state ? root.state.initial : ""
            maximumLength: root.state ? root.state.maxLength : 40
            inputMethodHints: Qt.ImhNone
            onTextChanged: if (root.state && root.singleLine) root.state.text = text
            onAccepted: root.submit()
        }
        TextArea {
            id: area
            objectName: "promptArea"
            visible: !root.singleLine
            width: parent.width
            wrapMode: TextEdit.Wrap
            readonly property int lines: root.state ? root.state.maxLines : 1
            height: Math.min(implicitHeight, topPadding + bottomPadding + lines * font.pixelSize * 1.4)
            text: root.state ? root.state.initial : ""
            onTextChanged: {
                if (!root.state || root.singleLine)
                    return
                if (text.length > root.state.maxLength) {
                    const at = cursorPosition
                    text = text.slice(0, root.state.maxLength)
                    cursorPosition = Math.min(at, text.length)
                }
                root.state.text = text
            }
        }
        Text {
            id: counter
            objectName: "promptCounter"
            anchors.right: parent.right
            anchors.top: root.singleLine ? line.bottom : area.bottom
            anchors.topMargin: 2
            text: (root.singleLine ? line.length : area.length) + "/" + (root.state ? root.state.maxLength : 40)
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelTheme.tokens.inkSecondary
        }
    }
}
