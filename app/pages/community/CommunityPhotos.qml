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

    Flow {
        width: root.grid.boxWidth
        spacing: 6
        Repeater {
            model: root.images
            Rectangle {
                id: cell
                required property int index
                required property double modelData
                objectName: "communityThumb-" + root.postId + "-" + cell.index
                width: root.grid.cellWidth
                height: root.grid.cellHeight
                radius: root.grid.radius
                clip: true
                color: QelTheme.scheme.surfaceContainerLow
                CommunityPhoto {
                    anchors.fill: parent
                    post: root.postId
                    revision: root.revision
                    image: cell.modelData
                    tapAction: () => root.opened(cell.index)
                }
            }
        }
    }
}
