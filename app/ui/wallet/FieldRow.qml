pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Ui

// A labelled form row. A text input goes under its label (a labelled field); any other
// view sits after the label in a box 88 wide, in a row at least 54 high.
Item {
    id: root
    property string label
    property Item field: null
    property Item trailing: null
    // True when the field is a text input.
    property bool textInput: false
    implicitHeight: textInput ? labelled.implicitHeight + 16 : Math.max(54, line.implicitHeight)

    LabeledField {
        id: labelled
        visible: root.textInput
        x: 16
        y: 8
        width: root.width - 32
        label: root.label
        RowLayout {
            id: fieldRow
            width: parent ? parent.width : 0
            spacing: 4
        }
    }
    RowLayout {
        id: line
        visible: !root.textInput
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: root.trailing ? 4 : 16
        spacing: 0
        Text {
            Layout.preferredWidth: 88
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyLarge.size
            color: QelTheme.tokens.ink
        }
        Item {
            id: fieldBox
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Item {
            id: trailingBox
            visible: root.trailing !== null
            Layout.preferredWidth: root.trailing ? root.trailing.implicitWidth : 0
            Layout.fillHeight: true
        }
    }
    function place() {
        const holder = textInput ? fieldRow : fieldBox
        if (field) {
            field.parent = holder
            if (textInput)
                field.Layout.fillWidth = true
            else {
                field.anchors.verticalCenter = fieldBox.verticalCenter
                field.width = Qt.binding(() => fieldBox.width)
            }
        }
        if (trailing) {
            trailing.parent = textInput ? fieldRow : trailingBox
            if (!textInput)
                trailing.anchors.verticalCenter = trailingBox.verticalCenter
        }
    }
    onFieldChanged: place()
    onTrailingChanged: place()
    onTextInputChanged: place()
}
