import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.Menu {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    margins: 0
    padding: 6
    overlap: 1
    delegate: MenuItem {}
    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }
    background: Item {
        implicitWidth: 204
        QelShape {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.margins: -2
            radius: QelTheme.comp.menuRadius
            color: QelTheme.comp.menuShadow
            opacity: 0.6
        }
        QelShape {
            anchors.fill: parent
            radius: QelTheme.comp.menuRadius
            color: QelTheme.comp.menuFill
            borderColor: QelTheme.comp.menuBorder
            borderWidth: QelTheme.comp.menuBorderWidth
        }
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: QelTheme.motion.duration(140) } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: QelTheme.motion.duration(95) } }
    T.Overlay.modal: Rectangle { color: "transparent" }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
