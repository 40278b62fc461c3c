import QtQuick
import Velmora.Kit

// A page row that sits on a card of its own unless it is inside a grouped block. `standalone`
// keeps it out of a run of grouped rows. (Stands in for the kit's list item until it lands.)
Item {
    id: root
    default property alias content: holder.data
    property bool standalone: false
    // Set by the grouping (or a caller that already drew a card around the row).
    property bool inGroup: false
    // Any view: a list row says whether it has a leading view, a labelled field that it is spaced.
    readonly property var row: holder.children.length > 0 ? holder.children[0] : null
    readonly property string qelRowKind: "item"
    readonly property bool hasLeading: row !== null && row.hasLeading === true
    readonly property bool spaced: row !== null && row.spaced === true
    readonly property real dividerIndent: hasLeading ? 72 : 16

    implicitWidth: row ? row.implicitWidth + (inGroup ? 0 : 24) : 0
    implicitHeight: row ? row.implicitHeight + (inGroup ? 0 : 8) : 0

    QelCard {
        visible: !root.inGroup
        x: 12
        y: 4
        width: root.width - 24
        height: root.height - 8
    }
    Item {
        id: holder
        x: root.inGroup ? 0 : 12
        y: root.inGroup ? 0 : 4
        width: root.width - (root.inGroup ? 0 : 24)
        height: root.height - (root.inGroup ? 0 : 8)
        clip: !root.inGroup
        onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => holder.width) }
    }
}
