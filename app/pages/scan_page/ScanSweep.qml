pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The scan line: at most 300 wide (the view less 96), centred, travelling from 24 % of the
// height down another 36 % in a 2.4 s ease-in-out cycle, fading in and out with the phase's
// sine, under a 56 trail of the primary colour.
Item {
    id: root
    property real phase: 0
    readonly property color tint: QelTheme.scheme.primary
    readonly property real travel: root.height * 0.36
    readonly property real lineWidth: Math.min(root.width - 96, 300)

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 2400
        loops: Animation.Infinite
        running: root.visible
    }

    Item {
        id: sweep
        x: (root.width - root.lineWidth) / 2
        width: root.lineWidth
        height: 56 + 2.5
        y: root.height * 0.24 + root.travel * eased(root.phase) - 56
        opacity: Math.sin(Math.PI * root.phase)
        function eased(t) { return t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2 }
        Rectangle {
            width: parent.width
            height: 56
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.22) }
            }
        }
        Rectangle {
            y: 56
            width: parent.width
            height: 2.5
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: root.tint }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }
}
