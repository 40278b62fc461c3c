pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A round action of the scan page: a 52 circle (white with a dark icon when active, translucent
// white with a white icon otherwise) above its one-line label.
Item {
    id: root
    property string icon
    property string label
    property bool active: false
    signal tapped()

    implicitWidth: 88
    implicitHeight: 52 + 8 + caption.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: root.label

    Rectangle {
        id: disc
        anchors.horizontalCenter: parent.horizontalCenter
        width: 52
        height: 52
        radius: 26
        color: root.active ? "white" : Qt.rgba(1, 1, 1, 0.18)
        Text {
            anchors.centerIn: parent
            text: root.icon
            font.pixelSize: 22
            color: root.active ? "#202124" : "white"
        }
    }
    Text {
        id: caption
        anchors.top: disc.bottom
        anchors.topMargin: 8
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: root.label
        color: "white"
        font.pixelSize: QelTheme.text.labelMedium.size
    }
    TapHandler { onTapped: root.tapped() }
}
