pragma ComponentBehavior: Bound
import QtQuick

// A small dark label over the desktop (the hint, the size of a frame); it takes no pointer.
Rectangle {
    id: chip
    property alias text: label.text
    color: "#CC000000"
    radius: 4
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    enabled: false

    Text {
        id: label
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 12
        lineHeight: 1.3
        textFormat: Text.PlainText
    }
}
