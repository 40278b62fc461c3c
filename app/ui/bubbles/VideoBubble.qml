pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// A video message: a dark tile with its poster, a play button and its length; a tap opens
// the viewer once the file is here and the upload is done.
Item {
    id: bubble
    property bubbleContent content
    readonly property alias fetch: fetch
    objectName: "videoBubble"
    implicitWidth: content.mediaWidth
    implicitHeight: content.mediaHeight

    AttachmentFetch { id: fetch; content: bubble.content }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#1F1F1F"
        clip: true
        QelSpinner {
            anchors.centerIn: parent
            visible: fetch.phase === AttachmentFetch.Waiting
            size: 22
            strokeWidth: 2
            color: "white"
        }
        Image {
            anchors.fill: parent
            visible: fetch.phase === AttachmentFetch.Ready && fetch.poster.length > 0 && status === Image.Ready
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: Math.round(bubble.width * Screen.devicePixelRatio)
            source: fetch.phase === AttachmentFetch.Ready && fetch.poster.length > 0
                    ? "image://bubble/" + encodeURIComponent(fetch.poster) : ""
        }
        Rectangle {
            objectName: "playButton"
            visible: fetch.phase === AttachmentFetch.Ready
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.38)
            border.width: 1.5
            border.color: "white"
            BubbleIcon { anchors.centerIn: parent; width: 30; height: 30; glyph: BubbleIcon.Play; color: "white" }
        }
        Text {
            objectName: "duration"
            visible: bubble.content.durationText.length > 0
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 8
            anchors.bottomMargin: 4
            textFormat: Text.PlainText
            text: bubble.content.durationText
            font.pixelSize: 12
            color: "white"
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.5)
        }
        Text {
            objectName: "fetchError"
            visible: fetch.phase === AttachmentFetch.Failed
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: fetch.errorText
            font.pixelSize: QelTheme.text.bodySmall.size
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        UploadVeil { progress: fetch.progress }
    }
    TapHandler { onTapped: fetch.tap() }
    function tap() { fetch.tap() }
}
