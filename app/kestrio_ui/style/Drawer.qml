pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

// Bottom sheets: top corners rounded, a drag handle.
T.Drawer {
    id: control
    parent: T.Overlay.overlay
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    topPadding: edge === Qt.BottomEdge ? 22 : 0
    enter: Transition { SmoothedAnimation { velocity: 5; duration: QelTheme.motion.duration(250) } }
    exit: Transition { SmoothedAnimation { velocity: 5; duration: QelTheme.motion.duration(200) } }
    background: QelShape {
        radius: control.edge === Qt.BottomEdge ? QelTheme.comp.sheetRadius : 0
        topOnly: true
        color: QelTheme.comp.sheetFill
        Rectangle {
            visible: control.edge === Qt.BottomEdge
            width: 32; height: 4; radius: 2
            y: 10
            anchors.horizontalCenter: parent.horizontalCenter
            color: QelTheme.comp.sheetHandle
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.36) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
