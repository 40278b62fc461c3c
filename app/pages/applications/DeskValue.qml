pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Pages.Applications

// A labelled value: the label small in the secondary ink, the value below it as selectable
// monospace text, and a copy button that puts the value on the clipboard.
Item {
    id: root
    property string label
    property string value
    implicitHeight: Math.max(texts.implicitHeight, 40) + 12

    DeskClipboard { id: clipboard }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: copy.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodySmall.size
            color: Design.tones.inkSecondary
        }
        TextEdit {
            width: parent.width
            text: root.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
        }
    }
    ToolButton {
        id: copy
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "⧉"
        ToolTip.visible: hovered
        ToolTip.text: L10n.pick("复制", "Copy")
        Accessible.name: ToolTip.text
        onClicked: clipboard.copy(root.value)
    }
}
