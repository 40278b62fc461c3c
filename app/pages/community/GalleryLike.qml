pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Pages.Community

// The like pill over a post's gallery, with the big heart while a like bursts.
Item {
    id: root
    // The gallery's state, handed over by the gallery.
    property CommunityGalleryState context: null
    height: 80
    visible: root.context !== null && root.context.showLike
    AbstractButton {
        id: pill
        objectName: "community-gallery-like"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        enabled: root.context !== null && !root.context.busy
        padding: 0
        leftPadding: 16
        rightPadding: 16
        topPadding: 10
        bottomPadding: 10
        Accessible.name: root.context ? root.context.likeText : ""
        onClicked: root.context.like()
        background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0, 0, 0.54) }
        contentItem: Row {
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.context && root.context.liked ? "♥" : "♡"
                font.pixelSize: 22
                color: root.context && root.context.liked ? "#FF5A7A" : "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.context ? root.context.likeText : ""
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }
    Text {
        objectName: "communityGalleryBurst"
        visible: root.context !== null && root.context.burst
        anchors.centerIn: pill
        text: "♥"
        font.pixelSize: 72
        color: "#FF5A7A"
    }
}
