pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Pages.Conversation.Composer

// The hold-to-talk bar of voice mode. It reacts to raw pointer input (down, move, up and
// cancel) and shows the recording panel centred over the window while recording.
Rectangle {
    id: bar
    objectName: "holdToTalk"
    property alias composer: talk.composer
    property real barHeight: 44
    readonly property alias controller: talk
    height: barHeight
    radius: 6
    color: talk.recording ? QelTheme.scheme.primaryContainer
                          : QelTheme.tokens.dark ? QelTheme.scheme.surfaceContainerHigh : QelTheme.scheme.surface

    HoldToTalkController { id: talk }

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: talk.label
        font.pixelSize: 15
        font.weight: Font.Medium
        color: QelTheme.tokens.ink
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => talk.down(mouse.x, mouse.y)
        onPositionChanged: (mouse) => talk.move(mouse.x, mouse.y)
        onReleased: talk.up()
        onCanceled: talk.up()
    }

    RecordingPanel {
        parent: Overlay.overlay
        anchors.centerIn: parent
        visible: talk.recording
        controller: talk
    }
}
