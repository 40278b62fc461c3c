pragma ComponentBehavior: Bound
import QtQuick

// One annotation colour; the colour in use is larger with a green border.
Item {
    id: swatch
    property color swatchColor: "black"
    property bool current: false
    signal picked()
    width: 30
    height: 30

    Rectangle {
        anchors.centerIn: parent
        width: swatch.current ? 20 : 16
        height: width
        radius: 2
        color: swatch.swatchColor
        border.width: swatch.current ? 2 : 1
        border.color: swatch.current ? "#FF07C160" : "#FFCCCCCC"
    }
    TapHandler { onTapped: swatch.picked() }
}
