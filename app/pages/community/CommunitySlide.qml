pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// One page of a post's gallery: the photo's display variant, fitted and zoomable (a tap
// closes the gallery), a spinner while it loads, the failure with a retry.
Item {
    id: slide
    property int pageIndex: -1
    // The gallery's state, handed over by the pager.
    property CommunityGalleryState context: null
    CommunityPhotoState {
        id: photo
        post: slide.context ? slide.context.postId : 0
        revision: slide.context ? slide.context.revision : 0
        image: slide.context ? slide.context.imageAt(slide.pageIndex) : 0
        preview: false
    }
    QelSpinner {
        anchors.centerIn: parent
        visible: photo.face.kind === AsyncFace.Loading
        running: visible
        size: 36
        strokeWidth: 2.2
        color: "white"
    }
    Column {
        anchors.centerIn: parent
        visible: photo.face.kind === AsyncFace.Error
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, slide.width - 48)
            text: photo.failureText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Button {
            objectName: "communitySlideRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.pick("重试", "Retry")
            onClicked: photo.retry()
        }
    }
    ZoomableMedia {
        anchors.fill: parent
        visible: photo.face.kind === AsyncFace.Data
        onTapped: Views.popPage()
        PhotoBytesImage {
            anchors.fill: parent
            fit: true
            bytes: photo.face.kind === AsyncFace.Data ? photo.bytes : ""
        }
    }
}
