import QtQuick
import QtQuick.Controls
import Velmora.Kit

// Sample content drawn with the current tokens: two chat bubbles, a button, a switch, a count
// and the done and failed status chips.
QelCard {
    id: root
    property QelAppearanceLabels labels: QelAppearanceLabels {}
    padding: 14
    implicitHeight: content.implicitHeight + 28

    component Bubble: QelShape {
        id: bubble
        property alias text: bubbleText.text
        property color ink
        width: Math.min(bubbleText.implicitWidth + 24, parent ? parent.width * 0.8 : 240)
        height: bubbleText.implicitHeight + 16
        radius: 18
        Text {
            id: bubbleText
            x: 12
            width: bubble.width - 24
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: bubble.ink
        }
    }
    component StatusChip: QelShape {
        id: chip
        property color tint
        property int glyph
        property alias text: chipText.text
        width: chipRow.implicitWidth + 20
        height: chipRow.implicitHeight + 10
        continuous: false
        radius: height / 2
        color: Qt.alpha(tint, 0.13)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            QelIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 15
                glyph: chip.glyph
                color: chip.tint
            }
            Text {
                id: chipText
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 13 // 12.5, rounded to whole pixels
                font.weight: Font.DemiBold
                color: chip.tint
            }
        }
    }

    Column {
        id: content
        width: root.width - 28
        spacing: 0
        Bubble {
            objectName: "previewIncoming"
            color: QelTheme.tokens.raised
            ink: QelTheme.tokens.ink
            text: root.labels.previewIncoming
        }
        Item { width: 1; height: 8 }
        Bubble {
            objectName: "previewOutgoing"
            x: content.width - width
            color: QelTheme.tokens.accent
            ink: QelTheme.tokens.onAccent
            text: root.labels.previewOutgoing
        }
        Item { width: 1; height: 14 }
        Flow {
            width: content.width
            spacing: 10
            Button {
                text: root.labels.previewPrimary
                implicitHeight: 36
                leftPadding: 16
                rightPadding: 16
            }
            Switch {
                checked: true
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                // Shown on; it ignores input.
                MouseArea { anchors.fill: parent }
            }
            QelShape {
                width: 22
                height: 22
                continuous: false
                radius: 11
                color: QelTheme.tokens.danger
                Text {
                    anchors.centerIn: parent
                    text: "3"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    color: "white"
                }
            }
            StatusChip {
                tint: QelTheme.tokens.success
                glyph: QelIcon.CheckCircle
                text: root.labels.previewDone
            }
            StatusChip {
                tint: QelTheme.scheme.error
                glyph: QelIcon.Error
                text: root.labels.previewFailed
            }
        }
    }
}
