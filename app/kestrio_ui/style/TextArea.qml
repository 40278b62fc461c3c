pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.TextArea {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, 200)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    padding: QelTheme.comp.fieldInsetV
    leftPadding: QelTheme.comp.fieldInsetH
    rightPadding: QelTheme.comp.fieldInsetH
    font.pixelSize: QelTheme.text.bodyLarge.size
    color: QelTheme.tokens.ink
    placeholderTextColor: QelInk.tertiary
    selectionColor: QelTheme.comp.selection
    selectedTextColor: QelTheme.tokens.ink
    wrapMode: TextEdit.Wrap

    Text {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }
    background: QelShape {
        continuous: false
        radius: QelTheme.comp.fieldRadius
        color: QelTheme.comp.fieldFill
        borderColor: control.activeFocus ? QelTheme.comp.fieldFocusedBorder : QelTheme.comp.fieldBorder
        borderWidth: control.activeFocus ? QelTheme.comp.fieldFocusedBorderWidth : QelTheme.comp.fieldBorderWidth
    }
}
