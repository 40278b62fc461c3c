pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Calls

// A round control of the call screen with its caption below.
Item {
    id: root
    property int icon
    property string label
    property string colour
    property bool active
    property real size: 60
    property real textScale: 1
    signal tapped()

    implicitWidth: Math.max(size, caption.implicitWidth)
    implicitHeight: size + 8 + caption.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.tapped()

    Rectangle {
        id: disc
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.size
        height: root.size
        radius: root.size / 2
        color: root.colour !== "" ? root.colour : root.active ? "white" : Qt.rgba(1, 1, 1, 0.16)
        opacity: !root.enabled ? 0.4 : area.pressed ? 0.8 : 1
        CallIcon {
            anchors.centerIn: parent
            glyph: root.icon
            size: root.size * 0.45
            color: root.active && root.colour === "" ? Qt.rgba(0, 0, 0, 0.87) : "white"
        }
        MouseArea {
            id: area
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.tapped()
        }
    }
    Text {
        id: caption
        anchors.top: disc.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.label
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 12 * root.textScale
    }
}
