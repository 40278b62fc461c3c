pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n

// A group call runs in the room: tap to join it.
Rectangle {
    id: root
    objectName: "conferenceBanner"
    property bool video: false
    signal join(bool video)
    implicitHeight: 40
    color: Qt.alpha(QelTheme.scheme.primary, 0.12)
    Row {
        anchors.centerIn: parent
        spacing: 8
        Text { text: root.video ? "\u25b6" : "\u260e"; color: QelTheme.scheme.primary; font.pixelSize: 14 }
        Text { textFormat: Text.PlainText; text: L10n.pick("群通话进行中", "Group call in progress"); color: QelTheme.tokens.ink; font.pixelSize: 13 }
        Text { textFormat: Text.PlainText; text: L10n.pick("加入", "Join"); font.bold: true; color: QelTheme.scheme.primary; font.pixelSize: 13 }
    }
    TapHandler { onTapped: root.join(root.video) }
}
