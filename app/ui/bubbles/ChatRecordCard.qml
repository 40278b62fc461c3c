pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// A forwarded chat record: its title, its first four lines and the "Chat history" label.
Rectangle {
    id: card
    property bubbleContent content
    objectName: "chatRecordCard"
    implicitWidth: 240
    implicitHeight: column.implicitHeight + 24
    radius: 6
    color: QelTheme.tokens.surface
    border.width: 0.5
    border.color: QelTheme.scheme.outline
    Column {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: card.content.title
            font.pixelSize: 16
            font.weight: Font.DemiBold
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: QelTheme.tokens.ink
        }
        Repeater {
            model: card.content.lines
            Text {
                required property string modelData
                width: column.width
                textFormat: Text.PlainText
                text: modelData
                font.pixelSize: 12
                lineHeight: 1.5
                elide: Text.ElideRight
                color: QelTheme.tokens.inkSecondary
            }
        }
        Item { width: 1; height: 8 }
        Rectangle { width: parent.width; height: 0.5; color: QelTheme.scheme.outlineVariant }
        Text {
            topPadding: 6
            textFormat: Text.PlainText
            text: card.content.footer
            font.pixelSize: 11
            color: QelTheme.tokens.inkSecondary
        }
    }
}
