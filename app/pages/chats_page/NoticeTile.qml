pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// The service notices' row: the bell disc with the unread count, the title and time, and the
// latest notice's title.
Item {
    id: tile
    property string title
    property string time
    property string badgeText
    property string text

    QelBadge {
        id: face
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        count: tile.badgeText.length > 0 ? 1 : undefined
        text: tile.badgeText
        QelShape {
            anchors.fill: parent
            radius: 24
            continuous: false
            gradientColors: [QelTheme.scheme.secondary, Qt.tint(QelTheme.scheme.secondary, Qt.alpha(QelTheme.scheme.primary, 0.45))]
            gradientKind: QelShape.Diagonal
            Text {
                anchors.centerIn: parent
                text: "♫"
                font.pixelSize: 24
                color: QelTheme.scheme.onSecondary
            }
        }
    }
    Column {
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Item {
            width: parent.width
            height: titleText.implicitHeight
            Text {
                id: titleText
                anchors.left: parent.left
                anchors.right: timeText.left
                anchors.rightMargin: timeText.text.length > 0 ? 8 : 0
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.Medium
                lineHeight: 1.3
                color: QelTheme.scheme.onSurface
            }
            Text {
                id: timeText
                anchors.right: parent.right
                anchors.verticalCenter: titleText.verticalCenter
                text: tile.time
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkTertiary
            }
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: tile.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: QelTheme.text.bodyMedium.size
            lineHeight: 1.3
            color: Design.tones.inkSecondary
        }
    }
}
