pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// The month caption of a record list.
Text {
    leftPadding: 16
    topPadding: 12
    bottomPadding: 6
    textFormat: Text.PlainText
    font.pixelSize: QelTheme.text.bodyMedium.size
    font.weight: Font.Medium
    color: Design.tones.inkSecondary
}
