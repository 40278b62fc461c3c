pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// A picture message, fetched to this device on demand and decoded at its shown size off the
// UI thread; a tap opens the viewer, or asks again after a failure.
Item {
    id: bubble
    property bubbleContent content
    readonly property alias fetch: fetch
    objectName: "imageBubble"
    implicitWidth: content.mediaWidth
    implicitHeight: content.mediaHeight

    AttachmentFetch { id: fetch; content: bubble.content }

    Rectangle {
        id: tile
        anchors.fill: parent
        radius: 12
        color: QelTheme.scheme.surfaceContainerHigh
        clip: true
        QelSpinner {
            anchors.centerIn: parent
            visible: fetch.phase === AttachmentFetch.Waiting
            size: 22
            strokeWidth: 2
        }
        Image {
            id: picture
            objectName: "picture"
            anchors.fill: parent
            visible: fetch.phase === AttachmentFetch.Ready
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: Math.round(bubble.width * Screen.devicePixelRatio)
            source: fetch.phase === AttachmentFetch.Ready ? "image://bubble/" + encodeURIComponent(fetch.path) : ""
        }
        BubbleIcon {
            anchors.centerIn: parent
            visible: picture.status === Image.Error
            width: 28
            height: 28
            glyph: BubbleIcon.BrokenImage
            color: QelTheme.tokens.inkSecondary
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 24
            visible: fetch.phase === AttachmentFetch.Failed
            spacing: 4
            BubbleIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                glyph: BubbleIcon.ImageOff
                color: QelTheme.tokens.inkSecondary
            }
            Text {
                objectName: "fetchError"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: fetch.errorText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: QelTheme.tokens.inkSecondary
            }
        }
        UploadVeil { progress: fetch.progress }
    }
    TapHandler { onTapped: fetch.tap() }
    function tap() { fetch.tap() }
}
