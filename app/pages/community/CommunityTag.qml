pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// A small rounded label in a colour (the primary colour by default) on a tint of it; with
// `tappable`, it answers taps.
Rectangle {
    id: root
    property string text
    property color tint: QelTheme.scheme.primary
    property string icon
    property bool tappable: false
    property real maxWidth: 104
    signal tapped()
    visible: root.text.length > 0
    implicitWidth: Math.min(root.maxWidth, row.implicitWidth + 16)
    implicitHeight: row.implicitHeight + 7
    radius: 8
    color: Qt.alpha(root.tint, area.pressed ? 0.2 : 0.1)
    clip: true
    Accessible.role: root.tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.text
    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            visible: root.icon.length > 0
            text: root.icon
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: root.tint
        }
        Text {
            width: Math.min(implicitWidth, root.maxWidth - 16 - (root.icon.length > 0 ? 16 : 0))
            text: root.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: root.tint
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.tappable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
}
