pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.Switch {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding + implicitIndicatorWidth + (text ? spacing : 0))
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding
    padding: 4
    spacing: 10
    opacity: enabled ? 1 : 0.45

    indicator: QelShape {
        objectName: "switchTrack"
        implicitWidth: 51
        implicitHeight: 31
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        continuous: false
        radius: height / 2
        color: control.checked ? QelTheme.scheme.primary : QelTheme.scheme.surfaceContainerHighest
        borderColor: control.checked ? "transparent" : QelTheme.tokens.hairline
        borderWidth: 0.6
        Behavior on color { ColorAnimation { duration: QelTheme.motion.duration(160) } }

        QelShape {
            width: 27
            height: 27
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            continuous: false
            radius: width / 2
            color: "white"
            borderColor: Qt.rgba(0, 0, 0, 0.08)
            borderWidth: 0.5
            Behavior on x { NumberAnimation { duration: QelTheme.motion.duration(160); easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: QelTheme.tokens.ink
        verticalAlignment: Text.AlignVCenter
    }
}
