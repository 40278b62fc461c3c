pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui
import Velmora.Pages.Favorites

// A 96-pixel picture of an image or video favourite: the image (or the video's poster)
// covering the square, a broken-image mark when it cannot be had, a spinner while an image
// loads; videos sit on a dark tile with a play badge and their length.
Rectangle {
    id: root
    property bool video: false
    property string picture
    property int pictureState: FavoritesModel.Waiting
    property string duration
    property real size: 96
    width: size
    height: size
    radius: 10
    clip: true
    color: video ? "#202124" : QelTheme.scheme.surfaceContainerHighest

    Image {
        id: image
        anchors.fill: parent
        visible: root.picture !== "" && status !== Image.Error
        source: root.picture !== "" ? "file:" + root.picture : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: root.size * Screen.devicePixelRatio
        cache: false
    }
    Text {
        anchors.centerIn: parent
        visible: root.pictureState === FavoritesModel.Failed || image.status === Image.Error
        text: "⊘"
        font.pixelSize: 28
        color: root.video ? "white" : QelTheme.tokens.inkSecondary
    }
    QelSpinner {
        anchors.centerIn: parent
        visible: !root.video && root.pictureState === FavoritesModel.Waiting
        width: 20
        height: 20
    }
    Rectangle {
        visible: root.video
        anchors.centerIn: parent
        width: 32
        height: 32
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.45)
        Text {
            anchors.centerIn: parent
            text: "▶"
            color: "white"
            font.pixelSize: 14
        }
    }
    Text {
        visible: root.video && root.duration !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        text: root.duration
        color: "white"
        font.pixelSize: 11
    }
}
