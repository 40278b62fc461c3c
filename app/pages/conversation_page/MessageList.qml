import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Conversation

// The rows of a room, newest at the bottom. One list per mode (latest, or a window around an
// anchor): the page re-creates it on every mode change so a new one starts at its newest edge.
// Scroll geometry is reported in the reversed offsets of the window rules: 0 at the newest edge
// (the anchor line in a window), growing towards older entries.
ListView {
    id: list
    objectName: "messageList"
    property ConversationPageState pageState
    readonly property bool windowMode: pageState ? pageState.windowMode : false
    // Height of the rows below the anchor (the newer part of a window); estimated from the
    // average row while the anchor row is not laid out.
    readonly property real newerHeight: {
        if (!windowMode || !pageState || pageState.messages.anchorRow < 0)
            return 0
        const anchor = itemAtIndex(pageState.messages.anchorRow)
        if (anchor)
            return (originY + contentHeight) - (anchor.y + anchor.height)
        return count > 0 ? contentHeight * pageState.messages.anchorRow / count : 0
    }

    function geometry() {
        const toBottom = (originY + contentHeight) - (contentY + height)
        const minExtent = -newerHeight
        return { offset: toBottom + minExtent, minExtent: minExtent,
                 maxExtent: contentHeight - height + minExtent }
    }
    function olderPartHeight() { return contentHeight - newerHeight }
    // Puts the given reversed offset at the bottom of the viewport.
    function setOffset(offset) {
        contentY = (originY + contentHeight) - height - (offset - geometry().minExtent)
    }

    verticalLayoutDirection: ListView.BottomToTop
    clip: true
    model: pageState ? pageState.messages : null
    topMargin: 8
    bottomMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    onContentYChanged: if (pageState) { const g = geometry(); pageState.scrolled(g.offset, g.minExtent, g.maxExtent) }
    onMovementEnded: if (pageState) { const g = geometry(); pageState.scrollEnded(g.offset, g.minExtent, g.maxExtent) }

    // Brings the anchor row into view at 0.6 of the viewport (0 the newest edge, 1 the oldest),
    // trying once a frame for up to 3 seconds, then fills a short window.
    property string pendingAnchor
    property real anchorDeadline: 0
    function scrollToAnchor(key) {
        pendingAnchor = key
        anchorDeadline = Date.now() + 3000
        anchorTimer.start()
    }
    Timer {
        id: anchorTimer
        interval: 16
        repeat: true
        onTriggered: {
            if (!list.pageState || list.pageState.listKey !== "window:" + list.pendingAnchor || Date.now() > list.anchorDeadline) {
                stop()
                return
            }
            const row = list.pageState.messages.anchorRow
            if (row < 0)
                return
            list.positionViewAtIndex(row, ListView.Center)
            const item = list.itemAtIndex(row)
            if (!item)
                return
            stop()
            const target = item.y + item.height - list.height + 0.6 * (list.height - item.height)
            const top = list.originY - list.topMargin
            const bottom = list.originY + list.contentHeight + list.bottomMargin - list.height
            scrollAnim.to = Math.max(top, Math.min(bottom, target))
            scrollAnim.restart()
        }
    }
    NumberAnimation {
        id: scrollAnim
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
        onFinished: {
            if (!list.pageState)
                return
            const g = list.geometry()
            const to = list.pageState.fillWindow(g.offset, g.minExtent, g.maxExtent, list.olderPartHeight(), list.height)
            if (!isNaN(to))
                list.setOffset(to)
        }
    }

    // The message menu at the pointer (long press or secondary click on a bubble).
    Menu {
        id: messageMenu
        objectName: "messageMenu"
        property string entryKey
        property var entries: []
        Repeater {
            model: messageMenu.entries
            MenuItem {
                required property var modelData
                objectName: "messageMenu-" + modelData.value
                height: 48
                text: modelData.icon + "   " + modelData.label
                palette.windowText: modelData.destructive ? QelTheme.scheme.error : QelTheme.scheme.onSurface
                onTriggered: if (list.pageState) list.pageState.runMessageAction(messageMenu.entryKey, modelData.value)
            }
        }
    }
    function openMessageMenu(key, at) {
        if (!pageState)
            return
        messageMenu.entries = pageState.messageMenu(key)
        if (messageMenu.entries.length === 0)
            return
        messageMenu.entryKey = key
        const p = list.mapFromGlobal(at.x, at.y)
        messageMenu.popup(list, p.x, p.y)
    }

    delegate: Flash {
        id: row
        required property int index
        required property string entryKey
        required property string kind
        required property string body
        required property bool notice
        required property bool mine
        required property string senderName
        required property string avatarName
        required property string avatarUrl
        required property real avatarSeed
        required property bool read
        required property string delivery
        required property string separator
        required property bool flash
        required property bool selected
        required property bool opensCard
        required property var reactions
        // Not "content": that is the highlight's default property.
        required property bubbleContent bubble
        objectName: "row:" + entryKey
        lit: flash
        width: ListView.view.width
        Column {
            id: rowBody
            width: row.width
            NoticeRow {
                visible: row.separator.length > 0
                width: parent.width
                height: visible ? implicitHeight : 0
                emphasis: true
                text: row.separator
            }
            NoticeRow {
                visible: row.notice
                width: parent.width
                height: visible ? implicitHeight : 0
                text: row.body
            }
            MessageRow {
                visible: !row.notice
                x: selectBox.visible ? selectBox.width : 0
                width: parent.width - x
                height: visible ? implicitHeight : 0
                content: row.bubble
                senderName: row.senderName
                avatarName: row.avatarName
                avatarUrl: row.avatarUrl
                avatarSeed: row.avatarSeed
                listWidth: list.width
                canCallAgain: row.bubble.delivered && row.bubble.hasCall
                // Only cards whose target this client shows take a tap.
                canOpenCard: row.opensCard
                // A message still sending has no menu.
                hasMenu: row.delivery !== "sending" && !(list.pageState && list.pageState.selecting)
                canForward: true
                onMenu: (at) => list.openMessageMenu(row.entryKey, at)
                onForwardText: (text) => { if (list.pageState) list.pageState.forwardText(text) }
                onCallAgain: if (list.pageState) list.pageState.startCall(row.bubble.callVideo)
                onOpenCard: if (list.pageState) list.pageState.openCard(row.entryKey)
                onRetry: if (list.pageState) list.pageState.retry(row.entryKey)
                onVoice: if (list.pageState) list.pageState.playVoice(row.entryKey)
                onQuoteText: (text) => { if (list.pageState) list.pageState.quoteText(row.entryKey, text) }
                onAvatarLongPressed: if (list.pageState) list.pageState.mentionSender(row.entryKey)
                onAvatarTapped: if (list.pageState) list.pageState.openSender(row.entryKey, row.avatarUrl)
            }
            ReactionStrip {
                visible: !row.notice && !(list.pageState && list.pageState.selecting) && pills.length > 0
                width: parent.width
                height: visible ? implicitHeight : 0
                pills: row.reactions
                onTapped: if (list.pageState) list.pageState.openReactions(row.entryKey)
            }
        }
        MouseArea {
            visible: selectBox.visible
            width: row.width
            height: rowBody.height
            onClicked: list.pageState.toggleSelection(row.entryKey)
        }
        // Selection mode: a tick box on each message, and a tap anywhere on the row ticks it.
        CheckBox {
            id: selectBox
            objectName: "select:" + row.entryKey
            visible: !row.notice && list.pageState !== null && list.pageState.selecting
            x: 4
            y: Math.max(0, (rowBody.height - height) / 2)
            checked: row.selected
            enabled: row.delivery === "delivered"
            onToggled: { checked = Qt.binding(() => row.selected); list.pageState.toggleSelection(row.entryKey) }
        }
    }
}
