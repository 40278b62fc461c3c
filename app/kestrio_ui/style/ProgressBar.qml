pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.ProgressBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 4
        QelShape {
            width: control.indeterminate ? parent.width * 0.3 : control.visualPosition * parent.width
            height: parent.height
            continuous: false
            radius: height / 2
            color: QelTheme.scheme.primary
            NumberAnimation on x {
                running: control.indeterminate && control.visible && QelTheme.motion.duration(1100) > 0
                from: 0; to: control.width * 0.7
                loops: Animation.Infinite
                duration: 1100
            }
        }
    }
    background: QelShape {
        implicitWidth: 200
        implicitHeight: 4
        y: (control.height - height) / 2
        height: 4
        continuous: false
        radius: 2
        color: QelTheme.scheme.surfaceContainerHighest
    }
}
