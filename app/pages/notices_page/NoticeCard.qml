pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.L10n

// One notice: its time above a card with the unread dot, the title, the content and, when
// something opens from it, "View details".
Column {
    id: card
    required property string time
    required property string title
    required property string content
    required property bool unread
    required property bool openable
    signal tapped()
    spacing: 8

    Text {
        objectName: "noticeTime"
        anchors.horizontalCenter: parent.horizontalCenter
        text: card.time
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.bodySmall.size
        color: Design.tones.inkTertiary
    }
    QelCard {
        objectName: "noticeCard"
        width: parent.width
        height: body.implicitHeight + 32
        tappable: true
        onTapped: card.tapped()
        Column {
            id: body
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            Row {
                width: parent.width
                spacing: 8
                Rectangle {
                    objectName: "noticeUnreadDot"
                    visible: card.unread
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: Design.tones.danger
                }
                Text {
                    width: parent.width - (card.unread ? 16 : 0)
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.titleMedium.size
                    font.weight: card.unread ? Font.DemiBold : Font.Medium
                    color: QelTheme.tokens.ink
                }
            }
            Text {
                visible: card.content.length > 0
                width: parent.width
                text: card.content
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                lineHeight: 1.3
                color: Design.tones.inkSecondary
            }
            Rectangle {
                visible: card.openable
                width: parent.width
                height: 1
                color: QelTheme.tokens.hairline
            }
            Item {
                objectName: "noticeDetails"
                visible: card.openable
                width: parent.width
                height: details.implicitHeight
                Text {
                    id: details
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.pick("查看详情", "View details")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.tokens.ink
                }
                QelIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: QelIcon.ChevronRight
                    size: 18
                    color: Design.tones.inkTertiary
                }
            }
        }
    }
}
