import QtQuick
import Velmora.Kit

// A form field with an optional label above and an optional note below; in grouped rows it
// is set off by a gap instead of a divider. (Stands in for the kit's field frame.)
Item {
    id: root
    default property alias child: holder.data
    property string label
    property string note
    // Room around the field inside a row; a dialog's content sets both to 0.
    property real horizontalInset: 16
    property real verticalInset: 12
    readonly property bool spaced: true
    readonly property string qelRowKind: "other"
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 2 * verticalInset

    Column {
        id: column
        x: root.horizontalInset
        y: root.verticalInset
        width: root.width - 2 * root.horizontalInset
        spacing: 6
        Text {
            visible: root.label.length > 0
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.labelLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.inkSecondary
        }
        Item {
            id: holder
            width: parent.width
            height: childrenRect.height
            onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => holder.width) }
        }
        Text {
            objectName: "fieldNote"
            visible: root.note.length > 0
            width: parent.width
            text: root.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelTheme.tokens.inkSecondary
        }
    }
}
