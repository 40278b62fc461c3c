pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n

// The "Pinned" badge of a post; its colours are fixed for each mode.
Rectangle {
    id: root
    objectName: "communityPinMark"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    radius: 4
    color: QelTheme.dark ? "#4A2A1C" : "#FFE6D9"
    Text {
        id: label
        anchors.centerIn: parent
        text: L10n.pick("置顶", "Pinned")
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Bold
        lineHeight: 1.2
        color: QelTheme.dark ? "#FFC9AD" : "#A4471C"
    }
}
