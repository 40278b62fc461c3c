pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// One sales figure: its label over the value as the service sent it, tinted with its tone.
Rectangle {
    id: root
    property string label
    property string value
    property color tone: QelTheme.tokens.accent
    implicitHeight: 76
    radius: 12
    color: Qt.alpha(root.tone, QelTheme.dark ? 0.10 : 0.16)
    border.color: Qt.alpha(root.tone, 0.18)
    Column {
        x: 12
        y: 10
        width: root.width - 24
        spacing: 4
        Text {
            width: parent.width
            text: root.label
            elide: Text.ElideRight
            color: QelTheme.tokens.inkSecondary
            font.pixelSize: QelTheme.text.bodySmall.size
            HoverHandler { id: hover }
            ToolTip.visible: hover.hovered
            ToolTip.text: root.label
        }
        Text {
            width: parent.width
            height: 32
            text: root.value
            textFormat: Text.PlainText
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            font.pixelSize: 24
            font.weight: Font.Black
            color: root.tone
        }
    }
}
