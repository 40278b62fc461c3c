pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Pages.Appearance

// The font size control: eight steps on a track between a small and a large "A", the thumb on
// the current step. It stores nothing: `changed` hands the new step to the page.
Item {
    id: control
    objectName: "fontSteps"
    property int value: 1
    signal changed(int step)

    implicitWidth: 320
    implicitHeight: track.height

    FontStepsState { id: logic }

    // What assistive technology sees: one slider whose value is the step, within 0 … 7, with
    // the step's text. It reads and writes `value`, `minimumValue`, `maximumValue` and
    // `stepSize` here, so the ends are known, and a step it sets reaches the page like a tap
    // instead of overwriting the control's own value.
    Item {
        id: access
        objectName: "fontStepsAccess"
        anchors.fill: parent
        property real value: control.value
        readonly property int minimumValue: 0
        readonly property int maximumValue: logic.count - 1
        readonly property int stepSize: 1
        onValueChanged: {
            if (value === control.value)
                return
            const step = Math.max(minimumValue, Math.min(maximumValue, Math.round(value)))
            value = Qt.binding(() => control.value)
            if (step !== control.value)
                control.changed(step)
        }
        Accessible.role: Accessible.Slider
        Accessible.name: L10n.pick("字体大小", "Font size")
        Accessible.description: logic.valueText(control.value)
        Accessible.focusable: true
        Accessible.onIncreaseAction: if (control.value < maximumValue) control.changed(control.value + 1)
        Accessible.onDecreaseAction: if (control.value > minimumValue) control.changed(control.value - 1)
    }

    // Both letters and the label keep their size whatever the text size is.
    Text {
        id: small
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        text: "A"
        font.pixelSize: 14
        color: QelTheme.scheme.onSurface
        Accessible.ignored: true
    }
    Text {
        id: large
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        text: "A"
        font.pixelSize: 24
        color: QelTheme.scheme.onSurface
        Accessible.ignored: true
    }

    Item {
        id: track
        objectName: "fontStepsTrack"
        anchors.left: small.right
        anchors.leftMargin: 12
        anchors.right: large.left
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        height: 64

        Text {
            x: logic.standardLabelX(track.width)
            width: 80
            horizontalAlignment: Text.AlignHCenter
            text: L10n.pick("标准", "Standard")
            font.pixelSize: 13
            color: QelTheme.tokens.inkSecondary
            Accessible.ignored: true
        }

        Item {
            id: painter
            y: 24
            width: parent.width
            height: parent.height - 24
            readonly property color lineColor: Design.tones.inkSecondary
            Accessible.ignored: true

            Rectangle {
                x: logic.inset
                y: painter.height / 2 - 0.5
                width: Math.max(0, painter.width - 2 * logic.inset)
                height: 1
                color: painter.lineColor
            }
            Repeater {
                model: logic.count
                Rectangle {
                    required property int index
                    x: logic.tickX(index, painter.width) - 0.5
                    y: painter.height / 2 - 6
                    width: 1
                    height: 12
                    color: painter.lineColor
                }
            }
            Item {
                objectName: "fontStepsThumb"
                width: 26
                height: 26
                x: logic.tickX(control.value, painter.width) - 13
                y: painter.height / 2 - 13
                QelShadow {
                    anchors.fill: parent
                    radius: 13
                    continuous: false
                    shadows: [{ dx: 0, dy: 1, blur: 6, color: "#42000000" }]
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 13
                    color: "white"
                }
            }
        }

        // Taps choose the step on release; a drag reports each new step once.
        MouseArea {
            id: pointer
            anchors.fill: parent
            preventStealing: true
            property bool dragged: false
            onPressed: dragged = false
            onPositionChanged: (mouse) => {
                dragged = true
                const step = logic.stepFromX(mouse.x, track.width)
                if (step !== control.value)
                    control.changed(step)
            }
            onReleased: (mouse) => {
                if (!dragged)
                    control.changed(logic.stepFromX(mouse.x, track.width))
            }
        }
    }
}
