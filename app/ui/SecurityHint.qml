pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// The explanatory paragraph between the rows of the account and security pages.
Item {
    id: root
    property string text
    implicitHeight: label.implicitHeight + 8 + 12
    Text {
        id: label
        x: 20
        y: 8
        width: root.width - 40
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: Design.tones.inkSecondary
    }
}
