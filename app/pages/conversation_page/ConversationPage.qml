import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Router
import Velmora.Ui
import Velmora.Pages.Conversation
import Velmora.Pages.Conversation.Composer

// One room: the header with the link status, the banners, the message list and, at the
// bottom, the composer, the consult wait bar or the selection bar.
Rectangle {
    id: page
    objectName: "conversationPage"
    property Router router
    property alias roomId: conversationState.roomId
    property alias embedded: conversationState.embedded
    readonly property alias pageState: conversationState
    color: QelTheme.comp.pageBackground

    ConversationPageState {
        id: conversationState
        onScrollToNewest: () => { if (listLoader.item) listLoader.item.setOffset(listLoader.item.geometry().minExtent) }
        onScrollToAnchor: (key) => { if (listLoader.item) listLoader.item.scrollToAnchor(key) }
    }
    Component.onCompleted: conversationState.start()
    // Typing goes to the composer as soon as the room shows it, without a click: tried until
    // the field holds the focus (the page may not be in its window yet), for half a second.
    property bool composerFocused: false
    function focusComposer() {
        if (composerFocused || !composer.visible || !page.Window.window)
            return
        composer.field.forceActiveFocus()
        composerFocused = composer.field.activeFocus
    }
    Timer {
        interval: 50
        repeat: true
        running: !page.composerFocused && triesLeft > 0
        property int triesLeft: 10
        onTriggered: { triesLeft -= 1; page.focusComposer() }
    }

    QelAppBar {
        id: header
        objectName: "conversationHeader"
        width: parent.width
        z: 2
        leading: Row {
            height: header.height
            spacing: 4
            ToolButton {
                objectName: "conversationBack"
                visible: !conversationState.embedded && page.router !== null && page.router.canPop()
                width: visible ? 48 : 0
                height: parent.height
                onClicked: page.router.pop()
                QelIcon { anchors.centerIn: parent; glyph: QelIcon.ChevronLeft; size: 24; color: QelTheme.tokens.ink }
            }
            Column {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 180
                Text {
                    objectName: "conversationTitle"
                    width: parent.width
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: conversationState.title
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    objectName: "conversationStatus"
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    text: conversationState.statusText
                    font.pixelSize: 11
                    color: QelTheme.tokens.inkSecondary
                }
            }
        }
        actions: [
            Text {
                visible: conversationState.muted
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: "\u{1F515}"
                font.pixelSize: 16
                color: QelTheme.tokens.inkSecondary
                Accessible.name: L10n.pick("已免打扰", "Muted")
            },
            Button {
                objectName: "consultEnd"
                visible: conversationState.canEndConsult
                enabled: !conversationState.consultBusy
                flat: true
                text: L10n.pick("结束咨询", "End")
                onClicked: conversationState.consultAction("close_consult")
            },
            ToolButton {
                objectName: "conversationDetails"
                visible: conversationState.phase === ConversationPageState.Phase.Ready
                ToolTip.visible: hovered
                ToolTip.text: conversationState.business ? L10n.pick("应用号资料", "Profile") : L10n.pick("聊天详情", "Chat details")
                onClicked: conversationState.openDetails()
                QelIcon { anchors.centerIn: parent; glyph: QelIcon.More; size: 22; color: QelTheme.tokens.ink }
            },
            Item { width: 4; height: 1 }
        ]
    }

    LoadingState {
        visible: conversationState.phase === ConversationPageState.Phase.Loading
        anchors.fill: parent
    }
    EmptyState {
        objectName: "conversationNotReady"
        visible: conversationState.phase === ConversationPageState.Phase.NotReady
        anchors.fill: parent
        icon: "\u{1F4AC}"
        title: L10n.pick("会话尚未就绪，请刷新后重试", "This chat isn't ready yet. Refresh and try again.")
    }

    DesktopFileDrop {
        id: drop
        objectName: "conversationDrop"
        dropEnabled: conversationState.dropEnabled
        busy: conversationState.dropping
        label: conversationState.title
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: conversationState.phase === ConversationPageState.Phase.Ready
        onDropped: (paths) => conversationState.dropFiles(paths)

        Column {
            id: banners
            width: parent.width
            Text {
                visible: conversationState.blocked
                width: parent.width
                padding: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.pick("你已将对方加入黑名单，本机聊天记录仍然保留。", "You blocked this contact. Your local chat history is kept.")
                font.pixelSize: 12
                color: QelTheme.tokens.inkSecondary
            }
            ConferenceBanner {
                visible: conversationState.conferenceVisible
                width: parent.width
                height: visible ? implicitHeight : 0
                video: conversationState.conferenceVideo
                onJoin: (video) => conversationState.startCall(video)
            }
            PinnedBanner {
                width: parent.width
                height: visible ? implicitHeight : 0
                count: conversationState.pinnedCount
                onTapped: conversationState.openPinnedMessages()
            }
            ConsultHint {
                visible: conversationState.business
                x: 12
                width: parent.width - 24
                height: visible ? implicitHeight : 0
                text: conversationState.consultHint
            }
        }

        Item {
            id: listArea
            anchors.top: banners.bottom
            anchors.bottom: bottomBar.top
            width: parent.width
            clip: true
            ChatBackground {
                objectName: "conversationBackground"
                anchors.fill: parent
                roomId: page.roomId
            }
            Loader {
                id: listLoader
                // A new list for each mode and anchor, so it starts at its newest edge.
                property string key: conversationState.listKey
                onKeyChanged: { active = false; active = true }
                width: parent.width
                // A short latest list sits at the top of the area.
                height: item && !conversationState.windowMode ? Math.min(parent.height, (item as MessageList).contentHeight + 16) : parent.height
                sourceComponent: MessageList { pageState: conversationState }
            }
            FailureState {
                visible: conversationState.listPhase === ConversationPageState.ListPhase.Failed
                anchors.fill: parent
                failure: conversationState.listFailure
                retry: () => conversationState.retryList()
            }
            EmptyState {
                objectName: "conversationEmpty"
                visible: conversationState.listPhase === ConversationPageState.ListPhase.Empty
                anchors.fill: parent
                icon: "\u{1F44B}"
                title: L10n.pick("聊天记录从本机读取，数据处理规则见隐私政策", "History is read from your device. See the privacy policy for data processing.")
            }
            LatestButton {
                visible: conversationState.windowMode
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                onTapped: conversationState.toLatest()
            }
        }

        Item {
            id: bottomBar
            anchors.bottom: menuBar.top
            width: parent.width
            height: composer.visible ? composer.height : waitBar.visible ? waitBar.implicitHeight
                    : selectionBar.visible ? selectionBar.implicitHeight : 0
            Composer {
                id: composer
                visible: conversationState.bottom === ConversationPageState.Bottom.Composer
                width: parent.width
                height: implicitHeight
                composer: conversationState.composer
                closedText: conversationState.mutedText
                onVisibleChanged: page.focusComposer()
                maxFieldHeight: wide ? 220 : Math.max(56, Math.min(160, page.height * 0.3))
            }
            SelectionBar {
                id: selectionBar
                visible: conversationState.bottom === ConversationPageState.Bottom.Selection
                width: parent.width
                height: implicitHeight
                pageState: conversationState
            }
            ConsultWaitBar {
                id: waitBar
                visible: conversationState.bottom === ConversationPageState.Bottom.WaitBar
                width: parent.width
                height: implicitHeight
                pageState: conversationState
            }
        }
        ConsultMenuBar {
            id: menuBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: visible ? implicitHeight : 0
            pageState: conversationState
        }
    }
}
