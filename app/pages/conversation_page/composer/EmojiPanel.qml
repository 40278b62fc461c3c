import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Conversation.Composer

// The emoji fold-out: recently used ones above the fixed set, with a delete key and a send
// button floating over its lower right corner. Made anew (and loaded anew) on every opening.
Item {
    id: panel
    objectName: "emojiPanel"
    property bool canSend: false
    signal emoji(string emoji)
    signal backspace()
    signal send()
    implicitHeight: 280

    RecentEmoji { id: recent }

    readonly property real cellSize: 44
    readonly property int columns: Math.max(1, Math.floor((width - 16) / cellSize))

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: content
            x: 8
            width: panel.width - 16
            spacing: 6
            Text {
                visible: recent.recent.length > 0
                topPadding: 8
                textFormat: Text.PlainText
                text: L10n.pick("最近使用", "Recently used")
                font.pixelSize: 12
                color: QelTheme.tokens.inkSecondary
            }
            Grid {
                objectName: "emojiRecent"
                visible: recent.recent.length > 0
                columns: panel.columns
                Repeater {
                    model: recent.recent
                    delegate: EmojiCell {
                        required property string modelData
                        objectName: "emojiRecent-" + modelData
                        size: panel.cellSize
                        emoji: modelData
                        onChosen: (e) => { recent.choose(e); panel.emoji(e) }
                    }
                }
            }
            Text {
                topPadding: 8
                textFormat: Text.PlainText
                text: L10n.pick("所有表情", "All emoji")
                font.pixelSize: 12
                color: QelTheme.tokens.inkSecondary
            }
            Grid {
                objectName: "emojiAll"
                columns: panel.columns
                Repeater {
                    model: recent.all
                    delegate: EmojiCell {
                        required property string modelData
                        required property int index
                        objectName: "emoji-" + index
                        size: panel.cellSize
                        emoji: modelData
                        onChosen: (e) => { recent.choose(e); panel.emoji(e) }
                    }
                }
            }
            Item { width: 1; height: 64 }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 8
        ToolButton {
            objectName: "emojiDelete"
            width: 60
            height: 44
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("删除", "Delete")
            Accessible.name: L10n.pick("删除", "Delete")
            background: Rectangle { radius: 10; color: QelTheme.tokens.raised; border.color: QelTheme.tokens.hairline }
            contentItem: Text {
                text: "\u232B"
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: QelTheme.tokens.ink
            }
            onClicked: panel.backspace()
        }
        Button {
            id: sendButton
            objectName: "emojiSend"
            width: Math.max(64, implicitWidth)
            height: 44
            enabled: panel.canSend
            text: L10n.pick("发送", "Send")
            background: Rectangle { radius: 10; color: QelTheme.tokens.accent; opacity: sendButton.enabled ? 1 : 0.4 }
            contentItem: Text {
                text: sendButton.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: QelTheme.tokens.onAccent
            }
            onClicked: panel.send()
        }
    }
}
