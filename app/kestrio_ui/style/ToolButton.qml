pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.ToolButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    opacity: enabled ? 1 : 0.45
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: control.checked ? QelTheme.scheme.primary : QelTheme.tokens.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: QelShape {
        implicitWidth: 40
        implicitHeight: 40
        radius: 10
        color: control.down ? QelTheme.comp.highlight : control.hovered ? QelTheme.comp.hover : "transparent"
    }
}
