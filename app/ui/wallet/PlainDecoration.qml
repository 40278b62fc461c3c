pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmora.Kit
import Velmora.Design

// The field style of every borderless money or PIN field: dense, no border, not filled,
// 8 pixels above and below and none at the sides, the hint in the tertiary ink.
TextField {
    id: root
    property string hint
    property color hintColor: Design.tones.inkTertiary
    placeholderText: hint
    placeholderTextColor: hintColor
    leftPadding: 0
    rightPadding: 0
    topPadding: 8
    bottomPadding: 8
    font.pixelSize: QelTheme.text.bodyLarge.size
    color: QelTheme.tokens.ink
    selectByMouse: true
    background: null
}
