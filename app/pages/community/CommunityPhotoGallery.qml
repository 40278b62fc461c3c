pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// A post's photos at full size, one page each, with the like pill when the list that opened
// it can like.
MediaGallery {
    id: root
    objectName: "communityPhotoGallery"
    property double postId: 0
    property int startIndex: 0
    property QtObject source: null
    chinese: L10n.chinese

    CommunityGalleryState {
        id: galleryState
        postId: root.postId
        startIndex: root.startIndex
        source: root.source
    }
    gallery: galleryState.gallery
    closeAction: () => Views.popPage()
    // (A property, not a signal: set once the gallery is made.)
    Component.onCompleted: root.onPictureTap = () => Views.popPage()
    Keys.onEscapePressed: Views.popPage()

    pageDelegate: Component {
        Item {
            id: slide
            property int pageIndex: -1
            CommunityPhotoState {
                id: photo
                post: root.postId
                revision: galleryState.revision
                image: galleryState.imageAt(slide.pageIndex)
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
    }

    footerContent: Component {
        Item {
            height: 80
            visible: galleryState.showLike
            AbstractButton {
                id: pill
                objectName: "community-gallery-like"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                enabled: !galleryState.busy
                padding: 0
                leftPadding: 16
                rightPadding: 16
                topPadding: 10
                bottomPadding: 10
                Accessible.name: galleryState.likeText
                onClicked: galleryState.like()
                background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0, 0, 0.54) }
                contentItem: Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: galleryState.liked ? "♥" : "♡"
                        font.pixelSize: 22
                        color: galleryState.liked ? "#FF5A7A" : "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: galleryState.likeText
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
            Text {
                objectName: "communityGalleryBurst"
                visible: galleryState.burst
                anchors.centerIn: pill
                text: "♥"
                font.pixelSize: 72
                color: "#FF5A7A"
            }
        }
    }
}
