pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Pages.Applications

// A pill-shaped label in its tone: the tone at 10 % behind, the label and the optional icon in
// the tone.
Item {
    id: root
    property string label
    property int tone: ApplicationTone.Muted
    property string icon
    readonly property color toneColor: root.tone === ApplicationTone.Success ? Design.tones.success
                                     : root.tone === ApplicationTone.Warn ? Design.tones.warning
                                     : root.tone === ApplicationTone.Danger ? QelTheme.scheme.error
                                     : root.tone === ApplicationTone.Info ? QelTheme.scheme.primary
                                     : QelTheme.scheme.onSurfaceVariant
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.alpha(root.toneColor, 0.1)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        Text {
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.icon
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: root.toneColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.labelSmall.size
            color: root.toneColor
        }
    }
}
