pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A labelled form field: the label line (label, or a spacer, and the trailing view), the input,
// and a note under it. Grouped rows set it off by a gap instead of a divider.
Item {
    id: root
    property string label
    property string note
    property alias trailing: trailingHolder.data
    default property alias content: childHolder.data
    readonly property int qelRowKind: QelLayout.RowOther
    readonly property bool spaced: true
    readonly property bool hasLabelLine: label.length > 0 || trailingHolder.children.length > 0
    // Room around the field when it stands as a row of a list.
    property real horizontalPadding: 0
    property real verticalPadding: 0

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 2 * verticalPadding
    Accessible.name: label

    Column {
        id: column
        x: root.horizontalPadding
        y: root.verticalPadding
        width: root.width - 2 * root.horizontalPadding
        Item {
            objectName: "fieldLabelLine"
            visible: root.hasLabelLine
            width: parent.width
            height: visible ? Math.max(labelText.implicitHeight, trailingHolder.childrenRect.height) + 8 : 0
            Text {
                id: labelText
                objectName: "fieldLabel"
                width: trailingHolder.x - 8
                visible: root.label.length > 0
                text: root.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15 // 14.5, rounded to whole pixels
                font.weight: Font.DemiBold
                color: QelTheme.scheme.onSurface
                Accessible.ignored: true
            }
            Row {
                id: trailingHolder
                x: parent.width - width
            }
        }
        Column {
            id: childHolder
            width: parent.width
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => childHolder.width)
            }
        }
        Text {
            objectName: "fieldNote"
            visible: root.note.length > 0
            width: parent.width
            topPadding: 6
            text: root.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            lineHeight: QelTheme.text.bodySmall.lineHeight
            color: QelInk.secondary
        }
    }
}
