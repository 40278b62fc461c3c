pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.TabButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: 12
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 15
        font.weight: control.checked ? Font.DemiBold : Font.Normal
        color: control.checked ? QelTheme.comp.tabSelectedLabel : QelTheme.comp.tabLabel
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 44
        color: control.down ? QelTheme.comp.highlight : control.hovered ? QelTheme.comp.hover : "transparent"
    }
}
