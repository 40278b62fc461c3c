pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A white icon button of the media bar; its label is the tooltip and the accessible name.
ToolButton {
    id: root
    property string glyph: ""
    property string label: ""
    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: root.label
    ToolTip.visible: hovered && root.label.length > 0
    ToolTip.text: root.label
    contentItem: Text {
        text: root.glyph
        textFormat: Text.PlainText
        color: "white"
        opacity: root.enabled ? 1 : 0.4
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: width / 2
        color: root.down ? "#33ffffff" : root.hovered ? "#1fffffff" : "transparent"
    }
}
