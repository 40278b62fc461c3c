pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

// Filled by default; `flat` is the text button and `outlined` the outlined one.
T.Button {
    id: control
    property bool outlined: false
    readonly property bool filled: !flat && !outlined

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    leftPadding: flat ? 12 : 16
    rightPadding: flat ? 12 : 16
    opacity: enabled ? 1 : 0.45

    readonly property var textStyle: filled ? QelTheme.comp.filledButtonText : QelTheme.comp.outlinedButtonText
    readonly property color foreground: filled ? QelTheme.scheme.onPrimary : QelTheme.scheme.primary

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: control.textStyle.size
        font.weight: control.textStyle.weight
        font.letterSpacing: control.textStyle.letterSpacing
        color: control.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: QelShape {
        implicitWidth: 64
        implicitHeight: control.filled ? QelTheme.comp.filledButtonHeight
                                       : control.outlined ? QelTheme.comp.outlinedButtonHeight : 40
        radius: QelTheme.comp.buttonRadius
        color: control.filled ? QelTheme.scheme.primary
                              : (control.down ? QelTheme.comp.highlight
                                              : control.hovered ? QelTheme.comp.hover : "transparent")
        borderColor: control.outlined ? QelTheme.comp.outlinedBorder
                                      : control.visualFocus ? QelTheme.comp.focus : "transparent"
        borderWidth: control.outlined ? QelTheme.comp.outlinedBorderWidth : (control.visualFocus ? 2 : 0)
        QelShape {
            anchors.fill: parent
            visible: control.filled && (control.down || control.hovered)
            radius: parent.radius
            color: control.down ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(1, 1, 1, 0.07)
        }
    }
}
