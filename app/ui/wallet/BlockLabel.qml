pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// A caption inside a wallet block.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: QelTheme.text.bodyMedium.size
    color: Design.tones.inkSecondary
}
