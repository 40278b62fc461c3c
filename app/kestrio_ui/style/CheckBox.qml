pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.CheckBox {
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
        radius: 3
        color: control.checkState !== Qt.Unchecked ? QelTheme.scheme.primary : "transparent"
        borderColor: control.checkState !== Qt.Unchecked ? "transparent" : QelInk.tertiary
        borderWidth: 1.5
        Text {
            anchors.centerIn: parent
            text: control.checkState === Qt.PartiallyChecked ? "–" : "✓"
            visible: control.checkState !== Qt.Unchecked
            color: QelTheme.scheme.onPrimary
            font.pixelSize: 15
            font.bold: true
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
