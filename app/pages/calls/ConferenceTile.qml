pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Pages.Calls

// One participant of a group call: the camera picture, else the avatar, with the name and a
// muted microphone along the bottom; framed while they speak.
Rectangle {
    id: root
    property string name
    property real seed
    property string avatarUrl
    property mediaStreamRef video
    property bool speaking
    property bool muted
    property bool mirror
    property real textScale: 1

    radius: 12
    color: "#2A2933"
    clip: true
    border.width: 2
    border.color: speaking ? QelTheme.tokens.accent : "transparent"

    StreamView {
        anchors.fill: parent
        anchors.margins: 2
        visible: root.video.present
        stream: root.video
        mirror: root.mirror
        cover: true
    }
    QelAvatar {
        anchors.centerIn: parent
        visible: !root.video.present
        name: root.name
        seed: root.seed
        image: root.avatarUrl
        size: 56
    }
    Row {
        x: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: parent.width - 16
        spacing: 4
        CallIcon {
            visible: root.muted
            anchors.verticalCenter: parent.verticalCenter
            glyph: CallIcon.MicOff
            size: 14
            color: "white"
        }
        Text {
            width: parent.width - (root.muted ? 18 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.6)
            font.pixelSize: 12 * root.textScale
        }
    }
}
