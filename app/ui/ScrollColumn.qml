pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Ui

// A page body of stacked pieces that scrolls once it outgrows the page, limited to the
// page width, with the side margins of a form.
Flickable {
    id: root
    default property alias content: column.data
    property real sideMargin: 16
    property real spacing: 12
    contentHeight: width > 0 ? column.implicitHeight + 40 : 0
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    PageWidth {
        width: root.width
        Item {
            implicitHeight: column.implicitHeight
            Column {
                id: column
                x: root.sideMargin
                y: 16
                width: parent.width - 2 * root.sideMargin
                spacing: root.spacing
                onChildrenChanged: {
                    for (let i = 0; i < children.length; ++i)
                        children[i].width = Qt.binding(() => column.width)
                }
            }
        }
    }
}
