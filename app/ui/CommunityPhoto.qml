pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// One photo of a community post from its preview bytes: a spinner while they load, a
// button to open the full photo when they cannot be had. The picture covers the box; a tap
// runs `tapAction`, or opens the full-size photo in the preview window. With no image (0) it
// shows and asks for nothing. `radius` rounds the picture's corners.
Item {
    id: root
    property alias post: photo.post
    property alias revision: photo.revision
    property alias image: photo.image
    property alias radius: picture.radius
    // A function run by a tap on the picture, or null.
    property var tapAction: null
    readonly property alias state: photo

    CommunityPhotoState { id: photo }

    Item {
        objectName: "photoData"
        anchors.fill: parent
        visible: photo.face.kind === AsyncFace.Data
        Accessible.role: Accessible.Button
        Accessible.name: L10n.pick("查看图片", "View photo")
        PhotoBytesImage {
            id: picture
            anchors.fill: parent
            // Drawn at whole pixels by the software renderer: smoothed, it filters every pixel of
            // it each frame of a scroll that leaves it at a fraction.
            smooth: picture.GraphicsInfo.api !== GraphicsInfo.Software
            bytes: photo.face.kind === AsyncFace.Data ? photo.bytes : ""
        }
        Text {
            objectName: "photoBroken"
            anchors.centerIn: parent
            visible: picture.failed
            text: "⊘"
            font.pixelSize: 28
            color: QelTheme.tokens.inkTertiary
        }
        // Exclusive: a post card around the photo has a tap of its own, which must not fire too.
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: {
                const tap = root.tapAction
                if (typeof tap === "function")
                    tap()
                else
                    photo.open()
            }
        }
    }
    // The states a thumbnail shows only while it waits or after a failure are made when shown,
    // from their files (Qt 6.4's Loader refuses a bound inline component): a feed makes up to
    // nine thumbnails a card while it scrolls.
    Loader {
        anchors.fill: parent
        active: root.image > 0 && photo.face.kind === AsyncFace.Error
        source: "CommunityPhotoRetry.qml"
        // Always the full-size photo, whatever `tapAction` says.
        onLoaded: (item as CommunityPhotoRetry).opened.connect(photo.open)
    }
    // Made the first time this thumbnail loads, then only hidden and shown: a list that uses
    // the thumbnail again for other photos would make and drop a spinner for each.
    Loader {
        id: loading
        readonly property bool shown: root.image > 0 && photo.face.kind === AsyncFace.Loading
        anchors.fill: parent
        active: false
        visible: loading.shown
        onShownChanged: if (loading.shown) loading.active = true
        Component.onCompleted: if (loading.shown) loading.active = true
        source: "CommunityPhotoLoading.qml"
    }
}
