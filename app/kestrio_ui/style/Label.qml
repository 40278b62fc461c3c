pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.Label {
    color: QelTheme.tokens.ink
    linkColor: QelTheme.scheme.primary
    font.pixelSize: QelTheme.text.bodyMedium.size
    textFormat: Text.PlainText
}
