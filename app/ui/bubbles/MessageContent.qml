import QtQuick
import Velmora.Kit
import Velmora.Ui

// The bubble of an entry by its kind, with the read receipt beside it (inside the bubble for
// text).
Row {
    id: root
    property bubbleContent content
    property real maxWidth: 400
    property bool canForward
    property bool canQuote
    signal voice()
    signal menu(point at)
    signal forwardText(string text)
    signal quoteText(string text)
    readonly property alias bubble: loader.item
    spacing: 4

    Loader {
        id: loader
        sourceComponent: {
            switch (root.content.kind) {
            case Bubble.Text: return textBubble
            case Bubble.Image: return imageBubble
            case Bubble.Video: return videoBubble
            case Bubble.File: return fileBubble
            case Bubble.Voice: return voiceBubble
            case Bubble.Call: return callBubble
            case Bubble.ChatRecordCard: return recordCard
            case Bubble.SharedCard: return sharedCard
            case Bubble.RedPacket: return redPacket
            default: return plainBubble
            }
        }
    }
    MessageReceipt {
        objectName: "sideReceipt"
        visible: shown && root.content.kind !== Bubble.Text
        anchors.bottom: loader.bottom
        content: root.content
        enabled: root.content.mine
    }

    Component {
        id: textBubble
        TextBubble {
            id: tb
            mine: root.content.mine
            contentWidth: body.width + (inner.shown ? inner.width + 6 : 0)
            contentHeight: body.height
            MessageText {
                id: body
                content: root.content
                maxWidth: root.maxWidth - 28 - (inner.shown ? 23 : 0)
                canForward: root.canForward
                canQuote: root.canQuote
                onMenu: (at) => root.menu(at)
                onForwardText: (text) => root.forwardText(text)
                onQuoteText: (text) => root.quoteText(text)
            }
            MessageReceipt {
                id: inner
                x: body.width + 6
                y: body.height - height - 3
                content: root.content
                enabled: root.content.mine
                insideBubble: true
            }
        }
    }
    Component { id: imageBubble; ImageBubble { content: root.content } }
    Component { id: videoBubble; VideoBubble { content: root.content } }
    Component { id: fileBubble; FileBubble { content: root.content } }
    Component { id: voiceBubble; VoiceBubble { content: root.content; onTapped: root.voice() } }
    Component { id: recordCard; ChatRecordCard { content: root.content } }
    Component { id: sharedCard; SharedCard { content: root.content } }
    Component { id: redPacket; RedPacketBubble { content: root.content } }
    Component {
        id: callBubble
        TextBubble {
            mine: root.content.mine
            contentWidth: Math.min(callRow.implicitWidth, root.maxWidth - 28)
            contentHeight: callRow.implicitHeight
            Row {
                id: callRow
                spacing: 8
                BubbleIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    glyph: root.content.callVideo ? BubbleIcon.VideoCamera : BubbleIcon.Phone
                    color: root.content.mine ? QelTheme.tokens.onAccent : QelTheme.tokens.ink
                }
                Text {
                    objectName: "callText"
                    width: Math.min(implicitWidth, root.maxWidth - 28 - 26)
                    textFormat: Text.PlainText
                    text: root.content.callText
                    wrapMode: Text.Wrap
                    font.pixelSize: 17
                    lineHeight: 1.4
                    color: root.content.mine ? QelTheme.tokens.onAccent : QelTheme.tokens.ink
                }
            }
        }
    }
    Component {
        id: plainBubble
        TextBubble {
            mine: root.content.mine
            contentWidth: plain.width
            contentHeight: plain.height
            Text {
                id: plain
                objectName: "plainText"
                width: Math.min(implicitWidth, root.maxWidth - 28)
                textFormat: Text.PlainText
                text: root.content.body
                wrapMode: Text.Wrap
                font.pixelSize: 17
                lineHeight: 1.4
                color: root.content.mine ? QelTheme.tokens.onAccent : QelTheme.tokens.ink
            }
        }
    }
}
