pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.Popup {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    padding: 12
    background: QelShape {
        radius: QelTheme.comp.menuRadius
        color: QelTheme.comp.menuFill
        borderColor: QelTheme.comp.menuBorder
        borderWidth: QelTheme.comp.menuBorderWidth
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.36) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
