pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// A voice message: as wide as it is long, the speaker waving while it plays, a red dot
// while an incoming one is unplayed.
Row {
    id: voice
    property bubbleContent content
    signal tapped()
    objectName: "voiceBubble"
    spacing: 8
    // 2 waves when still; turns through 0, 1, 2 every 350 ms while this entry plays.
    property int frame: 2

    VoiceState { id: playback; entryKey: voice.content.entryKey }
    Timer {
        id: frames
        interval: 350
        repeat: true
        running: playback.playing
        onTriggered: voice.frame = (voice.frame + 1) % 3
        onRunningChanged: if (!frames.running) voice.frame = 2
    }

    TextBubble {
        id: bubble
        mine: voice.content.mine
        contentWidth: voice.content.voiceWidth
        contentHeight: label.implicitHeight
        Row {
            layoutDirection: voice.content.mine ? Qt.RightToLeft : Qt.LeftToRight
            width: voice.content.voiceWidth
            spacing: 8
            BubbleIcon {
                objectName: "speaker"
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                mirrored: voice.content.mine
                glyph: voice.frame === 0 ? BubbleIcon.Speaker0 : voice.frame === 1 ? BubbleIcon.Speaker1 : BubbleIcon.Speaker2
                color: voice.content.mine ? QelTheme.tokens.onAccent : QelTheme.tokens.ink
            }
            Text {
                id: label
                textFormat: Text.PlainText
                text: voice.content.voiceLabel
                font.pixelSize: 17
                lineHeight: 1.4
                color: voice.content.mine ? QelTheme.tokens.onAccent : QelTheme.tokens.ink
            }
        }
    }
    Rectangle {
        objectName: "unplayedDot"
        visible: voice.content.unplayed
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: QelTheme.tokens.danger
    }
    TapHandler { onTapped: voice.tap() }
    function tap() { if (voice.content.delivered) voice.tapped() }
}
