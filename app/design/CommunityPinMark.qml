pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes

// The mark before the title of a pinned community post: a fixed 32 × 40 drawing.
Item {
    id: root
    implicitWidth: 32
    implicitHeight: 40
    width: 32
    height: 40

    Rectangle {
        objectName: "pinBody"
        anchors.fill: parent
        radius: 4
        color: "#e35b45"
    }
    // The flap's bottom radii (40 × 9.6) do not fit its 32-pixel width: like any rounded
    // rectangle, all its radii shrink by the same factor (32 / 80) until they fit.
    Shape {
        objectName: "pinFlap"
        width: 32
        height: 14.4
        ShapePath {
            fillColor: "#d94a37"
            strokeWidth: -1
            startX: 1.6; startY: 0
            PathLine { x: 30.4; y: 0 }
            PathArc { x: 32; y: 1.6; radiusX: 1.6; radiusY: 1.6 }
            PathLine { x: 32; y: 10.56 }
            PathArc { x: 16; y: 14.4; radiusX: 16; radiusY: 3.84 }
            PathArc { x: 0; y: 10.56; radiusX: 16; radiusY: 3.84 }
            PathLine { x: 0; y: 1.6 }
            PathArc { x: 1.6; y: 0; radiusX: 1.6; radiusY: 1.6 }
        }
    }
    Rectangle {
        objectName: "pinSeal"
        width: 12.8
        height: 12.8
        radius: width / 2
        anchors.centerIn: parent
        color: "#f6ce7a"
    }
}
