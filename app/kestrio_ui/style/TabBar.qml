import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.TabBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    contentItem: ListView {
        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        highlightMoveDuration: QelTheme.motion.duration(240)
        highlightResizeDuration: QelTheme.motion.duration(240)
        highlight: Item {
            z: 2
            Rectangle {
                height: 2.5
                radius: 1.25
                width: parent.width * 0.5
                anchors.horizontalCenter: parent.horizontalCenter
                y: control.position === T.TabBar.Footer ? 0 : parent.height - height
                color: QelTheme.comp.tabIndicator
            }
        }
    }
    background: Rectangle {
        color: "transparent"
        Rectangle {
            width: parent.width
            height: 0.5
            y: control.position === T.TabBar.Footer ? 0 : parent.height - height
            color: QelTheme.comp.tabDivider
        }
    }
}
