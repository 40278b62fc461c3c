pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A toolbar button of the screenshot editor: a glyph of size 20 with its tooltip.
ToolButton {
    id: button
    property string glyph
    property color tint: "#FF333333"
    property string tip
    implicitWidth: 32
    implicitHeight: 32
    padding: 4
    contentItem: Text {
        text: button.glyph
        font.pixelSize: 20
        color: button.enabled ? button.tint : "#FFBBBBBB"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 4
        color: button.hovered ? "#FFF2F2F2" : "transparent"
    }
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: tip
}
