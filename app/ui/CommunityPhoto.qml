pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// One photo of a community post from its preview bytes: a spinner while they load, a
// button to open the full photo when they cannot be had. The picture covers the box; a tap
// runs `tapAction`, or opens the full-size photo in the preview window.
Item {
    id: root
    property alias post: photo.post
    property alias revision: photo.revision
    property alias image: photo.image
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
    Rectangle {
        objectName: "photoError"
        anchors.fill: parent
        visible: photo.face.kind === AsyncFace.Error
        color: QelTheme.scheme.surfaceContainerLow
        Behavior on color { ColorAnimation { duration: QelTheme.motion.duration(200) } }
        ToolButton {
            objectName: "photoRetry"
            anchors.centerIn: parent
            text: "⊘"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("预览暂不可用，点击查看图片", "Preview unavailable. Open photo")
            Accessible.name: ToolTip.text
            // Always the full-size photo, whatever `tapAction` says.
            onClicked: photo.open()
        }
    }
    Rectangle {
        objectName: "photoLoading"
        anchors.fill: parent
        visible: photo.face.kind === AsyncFace.Loading
        color: QelTheme.scheme.surfaceContainerLow
        QelSpinner {
            anchors.centerIn: parent
            size: 20
            strokeWidth: 2
            running: parent.visible
        }
    }
}
