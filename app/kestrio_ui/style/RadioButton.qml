pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.RadioButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding
    padding: 6
    spacing: 10
    opacity: enabled ? 1 : 0.45
    indicator: QelShape {
        implicitWidth: 22
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        continuous: false
        radius: 11
        color: "transparent"
        borderColor: control.checked ? QelTheme.scheme.primary : QelInk.tertiary
        borderWidth: 1.5
        QelShape {
            anchors.centerIn: parent
            width: 12; height: 12
            continuous: false
            radius: 6
            visible: control.checked
            color: QelTheme.scheme.primary
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: QelTheme.tokens.ink
        verticalAlignment: Text.AlignVCenter
    }
}
