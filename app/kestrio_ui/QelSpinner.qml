import QtQuick
import Velmora.Kit

// A three-quarter ring turning once every 900 ms; still when motion is reduced.
Item {
    id: root
    property real size: 20
    property real strokeWidth: 2.2
    property color color: QelTheme.tokens.accent
    property bool running: true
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
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        Connections {
            target: root
            function onColorChanged() { canvas.requestPaint() }
            function onStrokeWidthChanged() { canvas.requestPaint() }
        }
        RotationAnimation on rotation {
            from: 0; to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running && root.visible && QelTheme.motionDuration(900) > 0
        }
    }
}
