pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Shadow list painted in the shape: each shadow as a few widening, fading copies.
Item {
    id: root
    property var shadows: []
    property real radius: 16
    property bool continuous: true
    Repeater {
        model: root.shadows
        Item {
            id: one
            required property var modelData
            anchors.fill: parent
            Repeater {
                model: 4
                QelShape {
                    required property int index
                    readonly property real grow: one.modelData.blur * (index + 1) / 8
                    x: one.modelData.dx - grow
                    y: one.modelData.dy - grow
                    width: root.width + 2 * grow
                    height: root.height + 2 * grow
                    radius: root.radius + grow / 2.15
                    continuous: root.continuous
                    color: one.modelData.color
                    opacity: 0.45 / (index + 1)
                }
            }
        }
    }
}
