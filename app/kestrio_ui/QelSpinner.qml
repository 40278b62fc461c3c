pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A three-quarter ring turning once every 900 ms (still when motion is reduced), or with a
// value in 0..1 an arc of that share of the circle from the top.
Item {
    id: root
    property real size: 20
    property real strokeWidth: 2.2
    property color color: QelTheme.tokens.accent
    property bool running: true
    property real value: -1 // below 0: indeterminate
    readonly property bool indeterminate: value < 0
    onIndeterminateChanged: if (!indeterminate) canvas.rotation = 0
    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = root.strokeWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = root.color
            const r = (Math.min(width, height) - root.strokeWidth) / 2
            ctx.beginPath()
            if (root.indeterminate)
                ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            else
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * Math.min(1, root.value))
            ctx.stroke()
        }
        Connections {
            target: root
            function onColorChanged() { canvas.requestPaint() }
            function onStrokeWidthChanged() { canvas.requestPaint() }
            function onValueChanged() { canvas.requestPaint() }
        }
        RotationAnimation on rotation {
            from: 0; to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running && root.indeterminate && root.visible && QelTheme.motion.duration(900) > 0
        }
    }
}
