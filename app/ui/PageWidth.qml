pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Ui

// Limits its content to 720 wide (or the embedding's maximum inside an embedded page),
// aligned top-centre.
Item {
    id: root
    default property alias content: holder.data
    readonly property real limit: parent ? Views.pageWidthLimit(root) : 720
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        objectName: "pageWidthContent"
        width: Math.min(root.width, root.limit)
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
        onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => holder.width) }
    }
}
