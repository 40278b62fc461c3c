pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// One message, call or card entry: the avatar beside the bubble, the sender's name above it
// in groups, the quote, the lock of encrypted entries and, for own entries, the delivery mark
// and the reason a send failed.
Item {
    id: row
    property bubbleContent content
    property string senderName
    property string avatarName
    property string avatarUrl
    property real avatarSeed
    // The width the list gives the row; negative: the window's width is the base.
    property real listWidth: -1
    property real windowWidth: Window.window ? Window.window.width : 1000
    property bool hasMenu
    property bool hasRetry
    property bool canForward
    property bool canCallAgain
    property bool canOpenCard
    signal menu(point at)
    signal retry()
    signal voice()
    signal forwardText(string text)
    signal quoteText(string text)
    signal callAgain()
    signal openCard()
    signal avatarLongPressed()
    signal avatarTapped()

    readonly property bool mine: content.mine
    readonly property real maxWidth: BubbleRules.maxWidth(listWidth, windowWidth)
    readonly property alias bubble: contentView.bubble
    implicitHeight: Math.max(face.height, column.implicitHeight) + 10

    Avatar {
        id: face
        x: row.mine ? row.width - 12 - width : 12
        y: 5
        size: 38
        name: row.avatarName
        seed: row.avatarSeed
        url: row.avatarUrl
        TapHandler {
            objectName: "avatarPress"
            enabled: !row.mine
            onLongPressed: row.avatarLongPressed()
            onTapped: row.avatarTapped()
        }
    }
    Item {
        id: mark
        visible: row.content.deliveryMark !== Bubble.None
        width: 24
        height: 24
        x: column.x - width - 4
        y: column.y + bubbleArea.y + bubbleArea.height / 2 - height / 2
        ToolButton {
            objectName: "retryButton"
            visible: row.content.deliveryMark === Bubble.Failed
            anchors.fill: parent
            padding: 2
            Accessible.name: L10n.pick("重试", "Retry")
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            contentItem: BubbleIcon { glyph: BubbleIcon.Error; color: QelTheme.tokens.danger }
            onClicked: row.retry()
        }
        BubbleIcon {
            objectName: "sendingMark"
            visible: row.content.deliveryMark === Bubble.Sending
            anchors.centerIn: parent
            width: 16
            height: 16
            glyph: BubbleIcon.Clock
            color: QelTheme.tokens.inkTertiary
        }
    }
    ColumnLayout {
        id: column
        x: row.mine ? face.x - 8 - width : face.x + face.width + 8
        y: 5
        spacing: 0
        readonly property int side: row.mine ? Qt.AlignRight : Qt.AlignLeft
        Text {
            objectName: "senderName"
            visible: row.senderName.length > 0
            Layout.alignment: column.side
            Layout.maximumWidth: row.maxWidth
            textFormat: Text.PlainText
            text: row.senderName
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelTheme.tokens.inkSecondary
            elide: Text.ElideRight
            bottomPadding: 2
        }
        Item {
            id: bubbleArea
            objectName: "bubbleArea"
            Layout.alignment: column.side
            implicitWidth: contentView.implicitWidth
            implicitHeight: contentView.implicitHeight
            readonly property bool tappable: row.canCallAgain || row.canOpenCard
            MessageContent {
                id: contentView
                content: row.content
                maxWidth: row.maxWidth
                canForward: row.canForward
                canQuote: row.content.delivered
                onVoice: row.voice()
                onMenu: (at) => row.menu(at)
                onForwardText: (text) => row.forwardText(text)
                onQuoteText: (text) => row.quoteText(text)
            }
            // Text bubbles handle their own taps and menu.
            TapHandler {
                id: primaryTap
                enabled: row.content.kind !== Bubble.Text
                onTapped: {
                    if (row.canCallAgain)
                        row.callAgain()
                    else if (row.canOpenCard)
                        row.openCard()
                }
                onLongPressed: if (row.hasMenu) row.menu(bubbleArea.mapToGlobal(primaryTap.point.position.x, primaryTap.point.position.y))
            }
            TapHandler {
                enabled: row.content.kind !== Bubble.Text
                acceptedButtons: Qt.RightButton
                onTapped: (eventPoint) => {
                    if (row.hasMenu)
                        row.menu(bubbleArea.mapToGlobal(eventPoint.position.x, eventPoint.position.y))
                }
            }
            HoverHandler {
                enabled: bubbleArea.tappable && row.content.kind !== Bubble.Text
                cursorShape: Qt.PointingHandCursor
            }
            Accessible.role: row.canCallAgain ? Accessible.Button : Accessible.NoRole
            Accessible.description: row.canCallAgain ? L10n.pick("再次呼叫", "Call again") : ""
        }
        QuoteChip {
            visible: row.content.quoteText.length > 0
            Layout.alignment: column.side
            Layout.topMargin: 4
            Layout.maximumWidth: row.maxWidth
            Layout.preferredWidth: Math.min(implicitWidth, row.maxWidth)
            text: row.content.quoteText
        }
        BubbleIcon {
            objectName: "lockMark"
            visible: row.content.locked
            Layout.alignment: column.side
            Layout.topMargin: 4
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            glyph: BubbleIcon.Lock
            color: QelTheme.tokens.inkTertiary
            Accessible.name: L10n.pick("端到端加密消息", "End-to-end encrypted message")
            ToolTip.text: Accessible.name
            ToolTip.visible: lockHover.hovered
            HoverHandler { id: lockHover }
        }
        Text {
            objectName: "failureLine"
            visible: row.content.failureText.length > 0
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: row.maxWidth
            Layout.topMargin: 4
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: row.content.failureText
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelTheme.tokens.danger
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
