pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.ToolBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    background: Rectangle {
        implicitHeight: QelTheme.comp.appBarHeight
        color: QelTheme.comp.appBarBackground
        Rectangle {
            width: parent.width
            height: QelTheme.comp.appBarBorderWidth
            y: control.position === T.ToolBar.Footer ? 0 : parent.height - height
            color: QelTheme.comp.appBarBorder
        }
    }
}
