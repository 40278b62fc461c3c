pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// An explanatory note of the wallet screens: small, muted, centred on request.
Item {
    id: root
    property string text
    property bool centred: false
    implicitWidth: label.implicitWidth + 40
    implicitHeight: label.implicitHeight + 16
    Text {
        id: label
        x: 20
        y: 8
        width: root.width - 40
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.5
        horizontalAlignment: root.centred ? Text.AlignHCenter : Text.AlignLeft
        font.pixelSize: QelTheme.text.bodySmall.size
        color: Design.tones.inkSecondary
    }
}
