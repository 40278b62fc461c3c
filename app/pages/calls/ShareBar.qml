pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Pages.Calls

// The whole window while the user shares: that the screen is shared, the call clock, the
// share quality with its list, the microphone and stopping the share. Dragging the bar moves
// the window.
Rectangle {
    id: root
    objectName: "shareBar"
    color: "#16151C"
    ShareBarState { id: bar }

    Item {
        id: strip
        width: root.width
        height: 60
        DragHandler {
            target: null
            onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
        }
        Row {
            x: 16
            width: parent.width - 32
            height: parent.height
            spacing: 0
            Rectangle { width: 12; height: 12; radius: 6; color: "#E5484D"; anchors.verticalCenter: parent.verticalCenter }
            Item { width: 8; height: 1 }
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, strip.width - 32 - 20 - clock.width - controls.width - 8))
                text: L10n.pick("正在共享屏幕", "You're sharing your screen")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.weight: Font.DemiBold
            }
            Item { width: 8; height: 1 }
            CallClock {
                id: clock
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.startedAt > 0
                width: visible ? implicitWidth : 0
                startedAt: bar.startedAt
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        Row {
            id: controls
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Button {
                id: qualityButton
                objectName: "shareBarQuality"
                flat: true
                text: bar.qualityLabel + (bar.expanded ? "  ▴" : "  ▾")
                // White on the dark bar: the kit's flat buttons take the theme colour.
                contentItem: Text {
                    text: qualityButton.text
                    textFormat: Text.PlainText
                    color: "white"
                    font: qualityButton.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: bar.setExpanded(!bar.expanded)
            }
            ToolButton {
                objectName: "shareBarMic"
                enabled: bar.hasController
                contentItem: CallIcon {
                    implicitWidth: 20
                    implicitHeight: 20
                    glyph: bar.mic ? CallIcon.Mic : CallIcon.MicOff
                    size: 20
                    color: bar.mic ? "white" : "#E5484D"
                }
                Accessible.name: L10n.pick("静音", "Mute")
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("静音", "Mute")
                onClicked: bar.toggleMic()
            }
            Item { width: 4; height: 1 }
            Button {
                id: stop
                objectName: "shareBarStop"
                implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
                leftPadding: 14
                rightPadding: 14
                text: L10n.pick("停止共享", "Stop sharing")
                // The style's own fill follows the theme colour; stopping is drawn in the red of
                // decline and hang up.
                contentItem: Text {
                    text: stop.text
                    textFormat: Text.PlainText
                    color: "white"
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 88
                    radius: 8
                    color: stop.down ? Qt.darker("#E5484D", 1.2) : stop.hovered ? Qt.lighter("#E5484D", 1.1) : "#E5484D"
                }
                onClicked: bar.stopSharing()
            }
        }
    }
    Column {
        objectName: "shareBarList"
        y: 60
        width: root.width
        visible: bar.expanded
        Repeater {
            model: bar.expanded ? bar.qualities : []
            Item {
                id: row
                required property var modelData
                objectName: "shareBarRow_" + modelData.value
                width: root.width
                height: 52
                Row {
                    x: 16
                    width: parent.width - 32
                    height: parent.height
                    Text {
                        width: 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.current ? "✓" : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        color: "#30A46C"
                    }
                    Text {
                        width: 64
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        color: "white"
                        font.weight: row.modelData.current ? Font.DemiBold : Font.Normal
                    }
                    Text {
                        width: parent.width - 92
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                }
                TapHandler { onTapped: bar.pickQuality(row.modelData.value) }
            }
        }
        Item { width: 1; height: 8 }
    }
}
