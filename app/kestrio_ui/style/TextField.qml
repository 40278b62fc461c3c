pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

// `error` marks a field whose input was refused.
T.TextField {
    id: control
    property bool error: false
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, 200)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    leftPadding: QelTheme.comp.fieldInsetH
    rightPadding: QelTheme.comp.fieldInsetH
    topPadding: QelTheme.comp.fieldInsetV
    bottomPadding: QelTheme.comp.fieldInsetV
    font.pixelSize: QelTheme.text.bodyLarge.size
    color: QelTheme.tokens.ink
    placeholderTextColor: QelInk.tertiary
    selectionColor: QelTheme.comp.selection
    selectedTextColor: QelTheme.tokens.ink
    verticalAlignment: TextInput.AlignVCenter
    opacity: enabled ? 1 : 0.55

    Text {
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: QelShape {
        implicitHeight: 50
        continuous: false
        radius: QelTheme.comp.fieldRadius
        color: QelTheme.comp.fieldFill
        borderColor: !control.enabled ? "transparent"
                   : control.error ? (control.activeFocus ? QelTheme.comp.fieldFocusedErrorBorder : QelTheme.comp.fieldErrorBorder)
                   : control.activeFocus ? QelTheme.comp.fieldFocusedBorder : QelTheme.comp.fieldBorder
        borderWidth: !control.enabled ? 0
                   : control.activeFocus ? QelTheme.comp.fieldFocusedBorderWidth
                   : control.error ? QelTheme.comp.fieldErrorBorderWidth : QelTheme.comp.fieldBorderWidth
    }
}
