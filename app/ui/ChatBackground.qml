pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Ui

// The room's chosen background behind `content`: the colour at the back, then the picture
// (cropped to fill), then the content in front. The default draws nothing.
Item {
    id: root
    property real roomId: 0
    default property alias content: front.data
    readonly property alias backgroundColor: backgroundState.color
    readonly property alias isDefault: backgroundState.isDefault
    readonly property alias chosenColor: backgroundState.chosenColor
    readonly property alias picture: backgroundState.picture

    ChatBackgroundState {
        id: backgroundState
        roomId: root.roomId
    }
    Rectangle {
        objectName: "chatBackgroundColor"
        anchors.fill: parent
        visible: backgroundState.hasColor
        color: backgroundState.color
    }
    ChatBackgroundPicture {
        objectName: "chatBackgroundPicture"
        anchors.fill: parent
        visible: path !== ""
        path: backgroundState.picture
    }
    Item {
        id: front
        anchors.fill: parent
    }
}
