pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Calls

// The minimised call: a green pill with the call's clock or what it waits for; a tap brings
// the call screen back.
Rectangle {
    id: root
    objectName: "callBubble"
    property bool video
    property string text
    property real startedAt
    property real textScale: 1
    signal tapped()

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24
    radius: 28
    color: "#30A46C"
    Accessible.role: Accessible.Button
    Accessible.name: label.text

    // Raised above the page beneath.
    Rectangle {
        z: -1
        x: 0
        y: 3
        width: root.width
        height: root.height
        radius: root.radius
        color: Qt.rgba(0, 0, 0, 0.28)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        CallIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: root.video ? CallIcon.Videocam : CallIcon.Phone
            size: 20
            color: "white"
        }
        CallClock {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.startedAt > 0
            startedAt: root.startedAt
            color: "white"
            font.weight: Font.DemiBold
            font.pixelSize: 14 * root.textScale
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            visible: root.startedAt <= 0
            text: root.text
            textFormat: Text.PlainText
            color: "white"
            font.weight: Font.DemiBold
            font.pixelSize: 14 * root.textScale
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
