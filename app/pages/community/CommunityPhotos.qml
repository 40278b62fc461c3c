pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui
import Velmora.Pages.Community

// A post's thumbnails: one photo alone, else a grid of 2 or 3 columns; a tap on thumbnail i
// opens the gallery at i.
Item {
    id: root
    property double postId: 0
    property double revision: 0
    property var images: []
    signal opened(int index)
    readonly property communityPhotoGrid grid: look.photoGrid(root.images.length, root.width)
    implicitHeight: root.images.length === 0 ? 0
                    : Math.ceil(root.images.length / root.grid.columns) * (root.grid.cellHeight + 6) - 6

    CommunityLook { id: look }

    // Cells are only ever added: a card that a list uses again for another post keeps its cells
    // and gives them the new photos (the unused ones hidden, asking for nothing), instead of
    // making them all again in the frame that shows it.
    ListModel { id: cells }
    function addCells() {
        while (cells.count < root.images.length)
            cells.append({})
    }
    onImagesChanged: root.addCells()
    Component.onCompleted: root.addCells()

    Flow {
        width: root.grid.boxWidth
        spacing: 6
        Repeater {
            model: cells
            Rectangle {
                id: cell
                required property int index
                readonly property bool used: cell.index < root.images.length
                visible: cell.used
                objectName: cell.used ? "communityThumb-" + root.postId + "-" + cell.index : ""
                width: root.grid.cellWidth
                height: root.grid.cellHeight
                radius: root.grid.radius
                color: QelTheme.scheme.surfaceContainerLow
                CommunityPhoto {
                    anchors.fill: parent
                    post: root.postId
                    revision: root.revision
                    image: cell.used ? root.images[cell.index] : 0
                    // Rounded where the picture is made, not by a clip each frame.
                    radius: root.grid.radius
                    tapAction: () => root.opened(cell.index)
                }
            }
        }
    }
}
