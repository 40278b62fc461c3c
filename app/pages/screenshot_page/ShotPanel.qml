pragma ComponentBehavior: Bound
import QtQuick

// A white rounded strip holding one row of the toolbar.
Rectangle {
    id: panel
    default property alias content: row.data
    color: "white"
    radius: 6
    border.color: "#1A000000"
    width: row.implicitWidth + 8
    height: row.implicitHeight + 4

    Row {
        id: row
        x: 4
        y: 2
    }
}
