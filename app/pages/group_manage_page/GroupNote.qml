pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// A muted note under a block of rows.
Text {
    leftPadding: 16
    rightPadding: 16
    bottomPadding: 8
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font.pixelSize: QelTheme.text.bodySmall.size
    color: Design.tones.inkSecondary
}
