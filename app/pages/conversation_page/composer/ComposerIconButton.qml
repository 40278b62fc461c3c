pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// A 44-wide icon button of the composer's row.
ToolButton {
    id: root
    property string glyph
    property string tooltip
    implicitWidth: 44
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    Accessible.name: tooltip
    Text {
        anchors.centerIn: parent
        text: root.glyph
        textFormat: Text.PlainText
        font.pixelSize: 22
        color: QelTheme.tokens.inkSecondary
    }
}
