pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n

// The raised pill that leaves a jump window for the latest entries.
Rectangle {
    id: root
    objectName: "latestButton"
    signal tapped()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 36
    radius: height / 2
    color: QelTheme.tokens.raised
    border.width: 0.5
    border.color: QelTheme.tokens.hairline

    // Elevation 3: a soft shadow under the pill.
    Rectangle {
        z: -1
        x: 0
        y: 2
        width: parent.width
        height: parent.height
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, 0.14)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            // Two downward chevrons.
            text: "\u2304"
            font.pixelSize: 18
            lineHeight: 0.5
            color: QelTheme.scheme.primary
            anchors.verticalCenter: parent.verticalCenter
            Text { y: 5; text: "\u2304"; font.pixelSize: 18; color: QelTheme.scheme.primary }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: L10n.pick("回到最新消息", "Back to latest")
            font.pixelSize: 13
            font.weight: Font.Medium
            color: QelTheme.tokens.ink
        }
    }
    TapHandler { onTapped: root.tapped() }
}
