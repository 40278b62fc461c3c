pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// The bubble surface of text, call, voice and plain bubbles: corners of 20 with 5 at the
// sender's top corner, the accent gradient for own bubbles, the raised tone for others'.
Item {
    id: bubble
    property bool mine
    default property alias content: holder.data
    // Content width and height; the bubble adds 14 at the sides and 10 above and below.
    property real contentWidth: holder.childrenRect.width
    property real contentHeight: holder.childrenRect.height
    implicitWidth: contentWidth + 28
    implicitHeight: contentHeight + 20

    BubbleSurface {
        anchors.fill: parent
        anchors.margins: -margin
        margin: 12
        mine: bubble.mine
        accent: QelTheme.tokens.accent
        fill: QelTheme.tokens.raised
        hairline: QelTheme.tokens.hairline
        background: QelTheme.tokens.background
    }
    Item {
        id: holder
        x: 14
        y: 10
        width: bubble.width - 28
        height: bubble.height - 20
    }
}
