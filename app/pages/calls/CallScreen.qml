pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Calls

// The running call over the whole window: the other party or the group, the pictures, a
// shared screen embedded or filling the window, and the controls of the phase.
Rectangle {
    id: root
    objectName: "callScreen"
    property real textScale: 1
    // The minimise button.
    signal minimise()

    color: "#16151C"
    visible: callScreen.present

    CallScreenState {
        id: callScreen
        onPickSource: picker.open()
    }
    SourcePicker {
        id: picker
        onClosedWith: sourceId => callScreen.sourcePicked(sourceId)
    }

    readonly property bool fullShare: callScreen.main === CallScreenState.SharedFull
                                      || callScreen.main === CallScreenState.GroupSharedFull

    // The other party's camera behind everything.
    StreamView {
        objectName: "remoteVideo"
        anchors.fill: parent
        visible: callScreen.remoteFull && !root.fullShare
        stream: callScreen.remoteStream
        mirror: false
        cover: true
    }
    // Shades at the top and bottom keep the name, the clock and the button labels readable
    // over a bright picture.
    Rectangle {
        visible: callScreen.remoteFull && !root.fullShare
        width: parent.width
        height: 200
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.5) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        visible: callScreen.remoteFull && !root.fullShare
        anchors.bottom: parent.bottom
        width: parent.width
        height: 280
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.6) }
        }
    }
    // The own camera: small over the remote picture, else a dimmed preview of the whole window.
    StreamView {
        objectName: "localVideo"
        readonly property bool small: callScreen.local === CallScreenState.Picture
        visible: callScreen.local !== CallScreenState.NoLocal && !root.fullShare
        x: small ? root.width - 16 - 108 : 0
        y: small ? 64 : 0
        width: small ? 108 : root.width
        height: small ? 160 : root.height
        opacity: small ? 1 : 0.55
        stream: callScreen.localStream
        mirror: true
        cover: true
    }

    // A shared screen filling the window, made anew for each sharer.
    Repeater {
        model: root.fullShare ? [callScreen.sharedKey] : []
        SharedScreenView {
            required property string modelData
            objectName: "sharedFull_" + modelData
            anchors.fill: parent
            full: true
            stream: callScreen.sharedStream
            sharerName: callScreen.sharerName
            onFullRequested: wanted => callScreen.setFull(wanted)
        }
    }

    Item {
        id: safe
        anchors.fill: parent
        visible: !root.fullShare

        ToolButton {
            id: minimiseButton
            objectName: "callMinimise"
            x: 8
            y: 8
            enabled: !callScreen.incoming
            opacity: enabled ? 1 : 0.4
            contentItem: CallIcon { glyph: CallIcon.CloseFullscreen; size: 22; color: "white" }
            background: Item {}
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("最小化", "Minimize")
            Accessible.name: L10n.pick("最小化", "Minimize")
            onClicked: root.minimise()
        }

        Item {
            id: mainArea
            anchors.top: minimiseButton.bottom
            anchors.bottom: controls.top
            anchors.bottomMargin: 16
            width: parent.width

            // Avatar, title, status or clock, and the member count.
            Column {
                id: header
                objectName: "callHeader"
                visible: callScreen.main === CallScreenState.Header || callScreen.main === CallScreenState.Grid
                y: callScreen.main === CallScreenState.Grid ? 24 : 64
                width: parent.width
                spacing: 0
                QelAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: callScreen.headerAvatar
                    name: callScreen.title
                    seed: callScreen.avatarSeed
                    image: callScreen.avatar
                    size: 96
                }
                Item { width: 1; height: callScreen.headerAvatar ? 16 : 0 }
                Text {
                    objectName: "callTitle"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: callScreen.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 24 * root.textScale
                    font.weight: Font.DemiBold
                }
                Item { width: 1; height: 8 }
                CallClock {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: callScreen.clockStartedAt > 0
                    startedAt: callScreen.clockStartedAt
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 15 * root.textScale
                }
                Text {
                    objectName: "callStatus"
                    visible: callScreen.clockStartedAt <= 0
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: callScreen.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 15 * root.textScale
                }
                Item { width: 1; height: callScreen.memberCountText !== "" ? 4 : 0 }
                Text {
                    objectName: "callMembers"
                    visible: callScreen.memberCountText !== ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: callScreen.memberCountText
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 13 * root.textScale
                }
            }

            ConferenceGrid {
                visible: callScreen.main === CallScreenState.Grid
                screen: callScreen
                textScale: root.textScale
                x: 16
                y: header.y + header.height + 16
                width: parent.width - 32
                height: Math.max(0, parent.height - y - 16)
            }

            // The embedded shared screen; a group call keeps its tiles in a strip below.
            Repeater {
                model: callScreen.main === CallScreenState.Shared || callScreen.main === CallScreenState.GroupShared
                       ? [callScreen.sharedKey] : []
                SharedScreenView {
                    required property string modelData
                    objectName: "sharedEmbedded_" + modelData
                    x: 16
                    y: 16
                    width: mainArea.width - 32
                    height: mainArea.height - 16 - 8 - (callScreen.group ? strip.height + 8 : 0)
                    full: false
                    stream: callScreen.sharedStream
                    sharerName: callScreen.sharerName
                    onFullRequested: wanted => callScreen.setFull(wanted)
                }
            }
            ListView {
                id: strip
                objectName: "conferenceStrip"
                visible: callScreen.main === CallScreenState.GroupShared
                anchors.bottom: parent.bottom
                x: 16
                width: parent.width - 32
                height: 96
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                model: visible ? callScreen.tiles : null
                delegate: ConferenceTile {
                    required name
                    required seed
                    required avatarUrl
                    required video
                    required speaking
                    required muted
                    required mirror
                    width: 128
                    height: 96
                    textScale: root.textScale
                }
            }
        }

        // The toggles (none while dialing), then Decline and Answer or the end button.
        Column {
            id: controls
            objectName: "callControls"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 32
            width: parent.width
            spacing: 24
            Item {
                width: parent.width
                visible: callScreen.toggles.length > 0
                height: 60 + 8 + 18 * root.textScale
                Repeater {
                    model: callScreen.toggles
                    CallButton {
                        required property var modelData
                        required property int index
                        objectName: "callButton_" + modelData.kind
                        x: (index + 0.5) * parent.width / callScreen.toggles.length - width / 2
                        icon: modelData.icon
                        label: modelData.label
                        colour: modelData.colour
                        active: modelData.active
                        size: modelData.size
                        textScale: root.textScale
                        onTapped: callScreen.press(modelData.kind)
                    }
                }
            }
            Item {
                width: parent.width
                height: 68 + 8 + 18 * root.textScale
                Repeater {
                    model: callScreen.finals
                    CallButton {
                        required property var modelData
                        required property int index
                        objectName: "callButton_" + modelData.kind
                        x: (index + 0.5) * parent.width / callScreen.finals.length - width / 2
                        icon: modelData.icon
                        label: modelData.label
                        colour: modelData.colour
                        active: modelData.active
                        size: modelData.size
                        textScale: root.textScale
                        onTapped: callScreen.press(modelData.kind)
                    }
                }
            }
        }
    }
}
