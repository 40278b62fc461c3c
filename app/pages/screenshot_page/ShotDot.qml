pragma ComponentBehavior: Bound
import QtQuick

// One stroke size: a dot of its diameter, green while it is the size in use.
Item {
    id: dot
    property real diameter: 10
    property bool current: false
    signal picked()
    width: 30
    height: 30

    Rectangle {
        anchors.centerIn: parent
        width: dot.diameter
        height: dot.diameter
        radius: dot.diameter / 2
        color: dot.current ? "#FF07C160" : "#FF999999"
    }
    TapHandler { onTapped: dot.picked() }
}
