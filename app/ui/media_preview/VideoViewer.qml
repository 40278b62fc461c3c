pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.Ui

// One local video on black: a spinner until it is ready, then the picture with a play mark
// while paused (a tap toggles; at the end it starts again), the position, a scrub bar and the
// length. A video that cannot play shows "视频无法播放" and "用其他应用打开". Not embedded, the bar
// offers "另存为".
Page {
    id: root
    property string path: ""
    property string name: ""
    property bool autoplay: false
    property bool embedded: false
    property alias host: actions.host
    property alias chinese: actions.chinese
    readonly property alias video: video
    background: Rectangle { color: "black" }

    MediaActions { id: actions }
    VideoViewState {
        id: video
        autoplay: root.autoplay
        path: root.path
    }

    header: root.embedded ? null : bar
    MediaBar {
        id: bar
        visible: !root.embedded
        actionsState: actions
        MediaBarButton {
            objectName: "saveVideo"
            glyph: "⤓"
            label: actions.texts.saveAs
            onClicked: actions.saveVideo(root.path, root.name)
        }
    }

    Column {
        objectName: "videoFailed"
        visible: video.failed
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: actions.texts.videoFailed
            textFormat: Text.PlainText
            color: "white"
            opacity: 0.7
        }
        Button {
            id: openButton
            objectName: "openElsewhere"
            anchors.horizontalCenter: parent.horizontalCenter
            text: actions.texts.openElsewhere
            onClicked: actions.openElsewhere(root.path)
            contentItem: Text {
                text: openButton.text
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { color: "transparent"; border.color: "white"; border.width: 1; radius: 4 }
        }
    }

    // A white three-quarter ring while the file loads.
    Canvas {
        id: spinner
        objectName: "videoLoading"
        visible: !video.failed && !video.initialized
        anchors.centerIn: parent
        width: 36
        height: 36
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 2.2
            ctx.lineCap = "round"
            ctx.strokeStyle = "white"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, (width - 2.2) / 2, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }

    ColumnLayout {
        objectName: "videoReady"
        visible: !video.failed && video.initialized
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            VideoSurface {
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height * video.aspect)
                height: width / video.aspect
                video: video
            }
            Text {
                objectName: "playMark"
                anchors.centerIn: parent
                visible: !video.playing
                text: "▶"
                color: "white"
                opacity: 0.7
                font.pixelSize: 72
            }
            TapHandler { onTapped: video.toggle() }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            Layout.topMargin: 8
            spacing: 12
            Text { text: video.positionText; color: "white"; opacity: 0.7; font.pointSize: 12 }
            Item {
                id: scrub
                objectName: "scrub"
                Layout.fillWidth: true
                height: 20
                Rectangle { y: 5; width: parent.width; height: 4; radius: 2; color: "#1fffffff" }
                Rectangle { y: 5; width: parent.width * video.buffered; height: 4; radius: 2; color: "#3dffffff" }
                Rectangle { y: 5; width: parent.width * video.progress; height: 4; radius: 2; color: "white" }
                TapHandler { onTapped: (point) => video.seekTo(point.position.x / scrub.width) }
                DragHandler {
                    target: null
                    onCentroidChanged: if (active) video.seekTo(centroid.position.x / scrub.width)
                }
            }
            Text { text: video.durationText; color: "white"; opacity: 0.7; font.pointSize: 12 }
        }
    }
}
