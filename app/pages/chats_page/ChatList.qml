import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Router
import Velmora.Pages.Chats

// The list of chats: app bar with search and the "More" menu, the offline bar, then the
// rows (or the empty, loading or failure view).
QelAmbientBackground {
    id: root
    objectName: "chatList"
    property Router router
    property real selectedRoom: -1
    property bool noticesOpen: false
    property bool wide: true
    readonly property alias listState: chatListState
    readonly property real extent: chatListState.rowExtent

    ChatListState {
        id: chatListState
        selectedRoom: root.selectedRoom
        noticesOpen: root.noticesOpen
        shown: root.visible && root.width > 0
        rowExtent: extentFor(QelTheme.text.titleMedium.size, QelTheme.text.bodyMedium.size)
        onScrollRequested: offset => {
            const top = list.originY - list.topMargin
            const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
            jump.stop()
            jump.to = Math.min(Math.max(top + offset, top), bottom)
            jump.start()
        }
    }

    // The row menu at the pointer (the long press opens the action sheet instead).
    Menu {
        id: rowMenu
        objectName: "chatRowMenu"
        property real rowId: 0
        property var entries: []
        Repeater {
            model: rowMenu.entries
            MenuItem {
                required property var modelData
                objectName: "chatRowMenu-" + modelData.value
                height: 48
                text: modelData.icon + "   " + modelData.label
                palette.windowText: modelData.destructive ? QelTheme.scheme.error : QelTheme.scheme.onSurface
                onTriggered: chatListState.runAction(rowMenu.rowId, modelData.value)
            }
        }
    }
    function openRowMenu(id, item, x, y) {
        rowMenu.rowId = id
        rowMenu.entries = chatListState.menuEntries(id)
        const p = item.mapToItem(root, x, y)
        rowMenu.popup(root, p.x, p.y)
    }

    Column {
        id: top
        width: parent.width
        QelAppBar {
            width: parent.width
            title: L10n.pick("消息", "Messages")
            titleSpacing: 12
            automaticallyImplyLeading: false
            actions: [
                ToolButton {
                    objectName: "chatSearchButton"
                    implicitWidth: 40
                    implicitHeight: 40
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("搜索", "Search")
                    Accessible.name: ToolTip.text
                    onClicked: chatListState.openSearch()
                    Text {
                        anchors.centerIn: parent
                        text: "⌕"
                        font.pixelSize: 22
                        color: QelTheme.tokens.ink
                    }
                },
                QelMenuButton {
                    objectName: "chatMoreButton"
                    tooltip: L10n.pick("更多", "More")
                    glyph: "⊕"
                    items: [
                        QelMenuEntry { label: "▣  " + L10n.pick("文件传输助手", "File Transfer Assistant"); value: 0 },
                        QelMenuEntry { label: "◎  " + L10n.pick("发起群聊", "New group"); value: 1 },
                        QelMenuEntry { label: "+  " + L10n.pick("添加朋友", "Add friend"); value: 2; enabled: chatListState.moreEntries[2].enabled },
                        QelMenuEntry { label: "✓  " + L10n.pick("全部标为已读", "Mark all as read"); value: 3 }
                    ]
                    onSelected: value => chatListState.runMore(value)
                },
                Item { width: 4; height: 1 }
            ]
        }
        OfflineBar {
            width: parent.width
        }
    }

    Item {
        id: body
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingState {
            anchors.fill: parent
            visible: chatListState.phase === ChatListState.Phase.Loading
        }
        FailureState {
            objectName: "chatListFailure"
            anchors.fill: parent
            visible: chatListState.phase === ChatListState.Phase.Failed
            failure: chatListState.failure
            retry: () => chatListState.retry()
        }

        QelSwipeGroup {
            anchors.fill: parent
            visible: chatListState.phase === ChatListState.Phase.Ready

            PullToOpen {
                objectName: "chatListPull"
                anchors.fill: parent
                flickable: list
                pullText: L10n.pick("下拉查看最近访问的网页", "Pull down for recently visited pages")
                releaseText: L10n.pick("松开查看最近访问的网页", "Release for recently visited pages")
                onOpenRequested: chatListState.openRecentPages()

                ListView {
                    id: list
                    objectName: "chatListView"
                    anchors.fill: parent
                    model: chatListState.model
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    topMargin: 8
                    bottomMargin: 12
                    clip: true
                    reuseItems: true
                    header: Item { width: 1; height: 0 }
                    // Opening another room beside the list keeps the list where it was.
                    property bool placed: false
                    onCountChanged: {
                        if (placed || count === 0)
                            return
                        placed = true
                        if (chatListState.resumedOffset > 0)
                            contentY = Math.max(originY - topMargin,
                                                Math.min(chatListState.resumedOffset, originY + contentHeight + bottomMargin - height))
                    }
                    onContentYChanged: if (placed) chatListState.rememberOffset(contentY)
                    footer: Item {
                        width: list.width
                        height: chatListState.empty ? Math.max(chatListState.noticesRow ? list.height - 80 : list.height - 20, 260) : 0
                        visible: chatListState.empty
                        EmptyState {
                            objectName: "chatListEmpty"
                            anchors.fill: parent
                            icon: "✉"
                            title: L10n.pick("还没有聊天", "No chats yet")
                            message: L10n.pick("添加好友或发起群聊后，聊天会出现在这里",
                                               "Chats appear here once you add friends or start a group")
                        }
                    }
                    delegate: ChatRow {
                        width: list.width
                        height: root.extent
                        listState: chatListState
                        wide: root.wide
                        last: index === list.count - 1
                        onMenuRequested: (id, item, x, y) => root.openRowMenu(id, item, x, y)
                    }

                    NumberAnimation {
                        id: jump
                        target: list
                        property: "contentY"
                        duration: QelTheme.motion.duration(280)
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }
    }
}
