pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// One emoji of the panel's grids, with a rounded tap highlight.
Rectangle {
    id: cell
    property string emoji
    property real size: 44
    signal chosen(string emoji)
    width: size
    height: size
    radius: 8
    color: tap.pressed ? QelTheme.tokens.accentSoft : "transparent"
    Text {
        anchors.centerIn: parent
        text: cell.emoji
        textFormat: Text.PlainText
        font.pixelSize: 28
        lineHeight: 1.1
    }
    TapHandler {
        id: tap
        onTapped: cell.chosen(cell.emoji)
    }
}
