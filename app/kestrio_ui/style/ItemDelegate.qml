pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.ItemDelegate {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: QelTheme.comp.listInsetH
    rightPadding: QelTheme.comp.listInsetH
    topPadding: 12 + QelTheme.comp.listInsetV
    bottomPadding: 12 + QelTheme.comp.listInsetV
    opacity: enabled ? 1 : 0.45
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.bodyLarge.size
        color: QelTheme.tokens.ink
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 52
        color: control.down ? QelTheme.comp.highlight
             : control.highlighted || control.hovered ? QelTheme.comp.hover : "transparent"
    }
}
