pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Calls

// The participants of a group call in up to three columns, sized for at most three rows;
// further rows scroll below.
Flickable {
    id: root
    objectName: "conferenceGrid"
    required property CallScreenState screen
    property real textScale: 1
    readonly property var cells: screen.gridCells(tilesRepeater.count, width, height)

    contentWidth: width
    contentHeight: screen.gridHeight(tilesRepeater.count, width, height)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Repeater {
        id: tilesRepeater
        model: root.screen.tiles
        ConferenceTile {
            id: tile
            required property int index
            required name
            required seed
            required avatarUrl
            required video
            required speaking
            required muted
            required mirror
            readonly property rect cell: index < root.cells.length ? root.cells[index] : Qt.rect(0, 0, 0, 0)
            objectName: "conferenceTile_" + index
            x: cell.x
            y: cell.y
            width: cell.width
            height: cell.height
            textScale: root.textScale
        }
    }
}
