pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.Slider {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitHandleWidth, 200)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitHandleHeight)
    padding: 6
    opacity: enabled ? 1 : 0.45

    handle: Item {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 28
        implicitHeight: 28
        QelShape {
            anchors.centerIn: parent
            width: 40
            height: 40
            continuous: false
            radius: 20
            visible: control.pressed || control.hovered
            color: QelTheme.comp.sliderOverlay
        }
        QelShape {
            anchors.fill: parent
            continuous: false
            radius: width / 2
            color: QelTheme.scheme.primary
            borderColor: "white"
            borderWidth: 3
        }
    }
    background: Item {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 200
        implicitHeight: QelTheme.comp.sliderTrackHeight
        width: control.availableWidth
        height: implicitHeight
        QelShape {
            anchors.fill: parent
            continuous: false
            radius: height / 2
            color: QelTheme.scheme.surfaceContainerHighest
        }
        QelShape {
            objectName: "sliderActiveTrack"
            width: control.visualPosition * parent.width
            height: parent.height
            continuous: false
            radius: height / 2
            color: QelTheme.scheme.primary
        }
    }
}
