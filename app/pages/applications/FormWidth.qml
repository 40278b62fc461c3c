pragma ComponentBehavior: Bound
import QtQuick

// A form's content at most 760 wide: centred at the top, or at the top left inside a pane of
// the desktop split.
Item {
    id: root
    property bool embedded: false
    default property alias content: holder.data
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: Math.min(root.width, 760)
        height: root.height
        x: root.embedded ? 0 : (root.width - width) / 2
        onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => holder.width) }
    }
}
