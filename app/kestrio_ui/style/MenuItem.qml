pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.MenuItem {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: 10
    leftPadding: 14
    rightPadding: 14
    opacity: enabled ? 1 : 0.45
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.comp.menuText.size
        color: QelTheme.tokens.ink
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: QelShape {
        implicitWidth: 192
        implicitHeight: 40
        radius: 8
        color: control.down ? QelTheme.comp.highlight : control.highlighted ? QelTheme.comp.hover : "transparent"
    }
}
