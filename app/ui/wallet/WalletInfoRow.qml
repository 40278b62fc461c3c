pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design

// A label and a selectable value (wrapping under itself), then optional controls; centred
// when there are controls.
Item {
    id: root
    property string label
    property string value
    default property alias trailing: trailingRow.data
    readonly property bool hasTrailing: trailingRow.children.length > 0
    implicitHeight: line.implicitHeight + 16
    RowLayout {
        id: line
        x: 16
        y: 8
        width: root.width - 32
        spacing: 0
        Text {
            Layout.preferredWidth: 92
            Layout.alignment: root.hasTrailing ? Qt.AlignVCenter : Qt.AlignTop
            text: root.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Design.tones.inkSecondary
        }
        TextEdit {
            objectName: "infoValue"
            Layout.fillWidth: true
            Layout.alignment: root.hasTrailing ? Qt.AlignVCenter : Qt.AlignTop
            text: root.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
            selectionColor: QelTheme.comp.selection
        }
        Row {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
