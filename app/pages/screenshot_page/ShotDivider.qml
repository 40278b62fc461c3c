pragma ComponentBehavior: Bound
import QtQuick

// The thin grey line between groups of the toolbar.
Item {
    id: divider
    property real lineHeight: 24
    width: 12
    height: 32

    Rectangle {
        anchors.centerIn: parent
        width: 1
        height: divider.lineHeight
        color: "#FFDDDDDD"
    }
}
