pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A row of a list: on a card of its own, unless it sits in a grouped block, a card row or a card,
// which draw the card for it. `standalone` keeps it out of a run of grouped rows.
Item {
    id: root
    default property alias content: holder.data
    property bool standalone: false
    readonly property int qelRowKind: QelLayout.RowListItem
    // The row inside: the grouping looks through the item to it.
    readonly property var row: holder.children.length > 0 ? holder.children[0] : null
    // The row shows a leading view or icon: dividers above it start at 72.
    property bool hasLeading: row !== null && row.hasLeading === true
    // A form field inside is set off by a gap instead of a divider.
    readonly property bool spaced: row !== null && row.spaced === true
    readonly property bool grouped: QelLayout.insideGroup(root, parent)
    readonly property real margin: grouped ? 0 : QelTheme.comp.cardMarginV

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height + 2 * margin

    QelShape {
        objectName: "listItemCard"
        visible: !root.grouped
        anchors.fill: parent
        anchors.topMargin: root.margin
        anchors.bottomMargin: root.margin
        radius: QelTheme.comp.cardRadius
        color: QelTheme.comp.cardFill
        borderColor: QelTheme.comp.cardBorder
        borderWidth: QelTheme.comp.cardBorderWidth
    }
    Item {
        id: holder
        y: root.margin
        width: root.width
        height: root.height - 2 * root.margin
        // Rows take the item's width.
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(() => holder.width)
        }
    }
}
