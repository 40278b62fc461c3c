pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Shadow list drawn around the shape: each shadow as a few widening, fading copies, all in one
// item around the shape.
Item {
    id: root
    property var shadows: []
    property real radius: 16
    property bool continuous: true
    QelSurface {
        id: layers
        visible: root.shadows.length > 0
        x: -layers.extent
        y: -layers.extent
        width: root.width + 2 * layers.extent
        height: root.height + 2 * layers.extent
        shadows: root.shadows
        radius: root.radius
        continuous: root.continuous
    }
}
