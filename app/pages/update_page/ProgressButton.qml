pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The download button: the label on the container colour, and over it, up to the fraction
// of the width, the same label on the primary colour. Without a fraction an indeterminate
// bar runs along the bottom edge.
Item {
    id: root
    property string label
    // 0..1, or below 0 when no length was declared.
    property real progress: -1
    property string valueText
    property real shown: Math.max(0, progress)

    implicitWidth: 320
    implicitHeight: 52
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label
    Accessible.description: valueText

    Behavior on shown { NumberAnimation { duration: QelTheme.motion.duration(400); easing.type: Easing.OutCubic } }

    QelShape {
        anchors.fill: parent
        radius: 14
        color: QelTheme.scheme.primaryContainer
        clip: true
        Text {
            anchors.fill: parent
            text: root.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: QelTheme.comp.filledButtonText.size
            font.weight: QelTheme.comp.filledButtonText.weight
            color: QelTheme.scheme.onPrimaryContainer
        }
        // The leading part, up to the fraction of the width.
        Item {
            objectName: "progressLeading"
            visible: root.progress >= 0
            width: parent.width * root.shown
            height: parent.height
            clip: true
            QelShape {
                width: root.width
                height: root.height
                radius: 14
                color: QelTheme.scheme.primary
                Text {
                    anchors.fill: parent
                    text: root.label
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.comp.filledButtonText.size
                    font.weight: QelTheme.comp.filledButtonText.weight
                    color: QelTheme.scheme.onPrimary
                }
            }
        }
        QelProgress {
            objectName: "progressIndeterminate"
            visible: root.progress < 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            barHeight: 3
        }
    }
}
