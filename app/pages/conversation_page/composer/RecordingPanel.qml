pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Pages.Conversation.Composer

// The floating panel of a running recording: icon, level, time and hint. Input passes
// through it to the bar.
Rectangle {
    id: panel
    objectName: "recordingPanel"
    property HoldToTalkController controller
    enabled: false
    width: 180
    height: column.implicitHeight + 32
    radius: 16
    color: Qt.rgba(QelTheme.scheme.inverseSurface.r, QelTheme.scheme.inverseSurface.g,
                   QelTheme.scheme.inverseSurface.b, 0.88)
    readonly property color tint: controller && controller.cancelling ? QelTheme.scheme.error : QelTheme.scheme.primary
    readonly property color ink: QelTheme.scheme.onInverseSurface

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: panel.controller && panel.controller.cancelling ? "\u21B6" : "\u{1F3A4}"
            font.pixelSize: 44
            color: panel.tint
        }
        Item { width: 1; height: 8 }
        Item {
            width: parent.width
            height: 6
            QelProgress {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                barHeight: 3
                value: panel.controller ? panel.controller.level : 0
                color: panel.tint
                trackColor: Qt.rgba(panel.ink.r, panel.ink.g, panel.ink.b, 0.2)
            }
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "recordingTime"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: panel.controller ? panel.controller.timeText : ""
            font.weight: Font.DemiBold
            color: panel.ink
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "recordingHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: panel.controller ? panel.controller.hintText : ""
            font.pixelSize: 12
            color: panel.controller && panel.controller.cancelling ? QelTheme.scheme.error : panel.ink
        }
    }
}
