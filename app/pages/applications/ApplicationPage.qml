pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Router
import Velmora.Pages.Applications

// One application: its public page ("/applications/:publicId": header, posts, service menu)
// or, once its management record is loaded, its workbench ("/applications/manage/:id": the
// navigation beside the chosen section from 900 wide, else the home overview with the
// navigation in a drawer).
Page {
    id: page
    objectName: page.manageId.length > 0 ? "applicationWorkbench" : "applicationPage"
    property string publicId
    property string manageId
    property real ref: 0
    property Router router
    readonly property bool workbench: pageState.manage && pageState.hasRecord
    readonly property bool wide: page.width >= 900

    AccountState {
        id: pageState
        publicId: page.publicId
        manageId: page.manageId
        ref: page.ref
        onScrollToPostsRequested: page.scrollToPosts()
    }

    function scrollToPosts() {
        toPosts.stop()
        toPosts.from = list.contentY
        toPosts.to = Math.max(list.originY, Math.min(postsHeader.y + list.originY, list.contentHeight - list.height + list.originY))
        toPosts.start()
    }
    NumberAnimation {
        id: toPosts
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
    }

    // The pane shows the page of the section chosen in the wide layout.
    readonly property string paneLocation: pageState.paneLocation
    onPaneLocationChanged: page.showPane()
    onWorkbenchChanged: page.showPane()
    onWideChanged: page.showPane()
    function showPane() {
        if (!page.workbench || !page.wide || page.paneLocation.length === 0 || !page.router) {
            paneLoader.source = ""
            return
        }
        paneLoader.setSource(page.router.pageUrlOf(page.paneLocation),
                             page.router.pagePropertiesOf(page.paneLocation, pageState.paneExtra))
    }

    background: QelAmbientBackground {}

    header: Item {
        implicitHeight: page.workbench && page.wide ? 0 : 48
        visible: implicitHeight > 0
        QelAppBar {
            id: bar
            anchors.fill: parent
            visible: !page.workbench
            title: pageState.title
            canGoBack: true
            onBack: page.router ? page.router.pop() : Views.popPage()
            actions: [
                ToolButton {
                    objectName: "applicationCard"
                    visible: pageState.canOpenCard
                    width: visible ? 40 : 0
                    height: 40
                    text: "▦"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("应用号二维码", "Application QR code")
                    Accessible.name: ToolTip.text
                    onClicked: pageState.openCard()
                },
                QelMenuButton {
                    objectName: "applicationMore"
                    visible: pageState.showRecommend || pageState.showManage
                    width: visible ? 40 : 0
                    tooltip: L10n.pick("更多", "More")
                    glyph: "＋"
                    items: pageState.showRecommend && pageState.showManage ? [recommendEntry, manageEntry]
                         : pageState.showManage ? [manageEntry] : [recommendEntry]
                    onSelected: value => value === 1 ? pageState.openManage() : pageState.recommend()
                },
                Item { width: 4; height: 1 }
            ]
        }
        QelAppBar {
            anchors.fill: parent
            visible: page.workbench
            title: L10n.pick("应用号管理中心", "Application center")
            automaticallyImplyLeading: false
            leading: ToolButton {
                objectName: "workbenchDrawer"
                width: 44
                height: 44
                text: "☰"
                Accessible.name: L10n.pick("导航", "Navigation")
                onClicked: drawer.open()
            }
            actions: [
                ToolButton {
                    objectName: "workbenchRefresh"
                    enabled: pageState.canRefresh
                    width: 40
                    height: 40
                    text: "⟳"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("刷新", "Refresh")
                    Accessible.name: ToolTip.text
                    onClicked: pageState.load(true)
                },
                Item { width: 4; height: 1 }
            ]
        }
    }
    QelMenuEntry { id: recommendEntry; label: L10n.pick("推荐给好友", "Recommend to friends"); value: 0 }
    QelMenuEntry { id: manageEntry; label: L10n.pick("经营管理", "Manage"); value: 1 }

    // The public page, and the loading and error frame of both modes.
    Item {
        anchors.fill: parent
        visible: !page.workbench
        readonly property bool loadingNow: pageState.loading
        onLoadingNowChanged: if (!loadingNow) refresh.refreshing = false
        QelRefresh {
            id: refresh
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: menuBar.top
            onRefreshRequested: pageState.load(true)
            Flickable {
                id: list
                objectName: "applicationPageList"
                clip: true
                contentHeight: body.height + 24
                boundsBehavior: Flickable.DragOverBounds
                PageWidth {
                    id: body
                    width: list.width
                    height: bodyColumn.implicitHeight
                    Column {
                        id: bodyColumn
                        spacing: 12
                        ApplicationStatus {
                            width: parent.width
                            busy: pageState.busy
                            errorText: pageState.errorText
                            retryVisible: pageState.retryVisible
                            onRetry: pageState.retry()
                        }
                        QelProgress {
                            width: parent.width
                            barHeight: 3
                            opacity: pageState.loading ? 1 : 0
                        }
                        Column {
                            visible: !pageState.hasRecord
                            width: parent.width
                            spacing: 8
                            topPadding: 48
                            Text {
                                objectName: "applicationFrame"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: pageState.frameText
                                textFormat: Text.PlainText
                                color: Design.tones.inkSecondary
                            }
                            Button {
                                objectName: "applicationRetry"
                                visible: pageState.frameRetry
                                anchors.horizontalCenter: parent.horizontalCenter
                                flat: true
                                enabled: !pageState.loading
                                text: L10n.pick("重试", "Retry")
                                onClicked: pageState.load(true)
                            }
                        }

                        // The header card.
                        QelCard {
                            objectName: "applicationHeader"
                            visible: pageState.hasRecord && !pageState.manage
                            x: 12
                            width: parent.width - 24
                            implicitHeight: headerColumn.implicitHeight + 24
                            Column {
                                id: headerColumn
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 12
                                QelPressable {
                                    width: parent.width
                                    height: 64
                                    objectName: "applicationHeaderRow"
                                    tappable: pageState.canOpenProfile
                                    onTapped: pageState.openProfile()
                                    Avatar {
                                        id: face
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: 56
                                        name: pageState.name
                                        seed: pageState.seed
                                        url: pageState.avatar
                                    }
                                    Column {
                                        anchors.left: face.right
                                        anchors.leftMargin: 12
                                        anchors.right: chevron.left
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 4
                                        Row {
                                            width: parent.width
                                            spacing: 4
                                            Text {
                                                objectName: "applicationName"
                                                width: Math.min(implicitWidth, parent.width - (mark.visible ? 22 : 0))
                                                text: pageState.name
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                font.pixelSize: QelTheme.text.titleMedium.size
                                                font.weight: Font.Bold
                                                color: QelTheme.tokens.ink
                                            }
                                            Text {
                                                id: mark
                                                visible: pageState.certifiedMark
                                                text: "✔"
                                                font.pixelSize: 18
                                                color: QelTheme.scheme.primary
                                            }
                                        }
                                        Text {
                                            visible: pageState.description.length > 0
                                            width: parent.width
                                            text: pageState.description
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font.pixelSize: QelTheme.text.bodySmall.size
                                            color: Design.tones.inkSecondary
                                        }
                                    }
                                    QelIcon {
                                        id: chevron
                                        visible: pageState.canOpenProfile
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        glyph: QelIcon.ChevronRight
                                        size: 20
                                        color: QelInk.secondary
                                    }
                                }
                                Row {
                                    id: buttons
                                    width: parent.width
                                    spacing: 8
                                    readonly property int count: (pageState.showMessage ? 1 : 0) + 1 + (pageState.showShop ? 1 : 0)
                                    readonly property real cell: (width - (count - 1) * 8) / count
                                    // One height for the filled and the tonal buttons side by side.
                                    readonly property real cellHeight: Math.max(40, messageButton.implicitHeight, followButton.implicitHeight)
                                    Button {
                                        id: messageButton
                                        objectName: "applicationMessage"
                                        visible: pageState.showMessage
                                        width: buttons.cell
                                        height: buttons.cellHeight
                                        highlighted: true
                                        enabled: !pageState.running
                                        text: L10n.pick("发消息", "Message")
                                        onClicked: pageState.message()
                                    }
                                    TonalButton {
                                        id: followButton
                                        objectName: pageState.following ? "applicationFollowing" : "applicationFollow"
                                        width: buttons.cell
                                        height: buttons.cellHeight
                                        enabled: pageState.followEnabled
                                        text: pageState.following ? "✓ " + L10n.pick("已关注", "Following") : L10n.pick("关注", "Follow")
                                        onClicked: pageState.follow()
                                    }
                                    TonalButton {
                                        objectName: "applicationShop"
                                        visible: pageState.showShop
                                        width: buttons.cell
                                        height: buttons.cellHeight
                                        enabled: !pageState.running
                                        text: L10n.pick("进店", "Shop")
                                        onClicked: pageState.openShop()
                                    }
                                }
                            }
                        }

                        Text {
                            visible: pageState.hasRecord && !pageState.manage && !pageState.available
                            x: 16
                            width: parent.width - 32
                            wrapMode: Text.Wrap
                            text: L10n.pick("应用号暂不可公开访问，暂时不能查看城市圈内容。", "This application is not publicly available right now.")
                            textFormat: Text.PlainText
                            color: Design.tones.inkSecondary
                        }

                        // The posts.
                        Column {
                            id: postsHeader
                            objectName: "applicationPosts"
                            visible: pageState.hasRecord && !pageState.manage && pageState.available
                            width: parent.width
                            spacing: 8
                            Row {
                                x: 16
                                spacing: 8
                                Text {
                                    text: L10n.pick("城市圈内容", "City posts")
                                    textFormat: Text.PlainText
                                    font.pixelSize: QelTheme.text.titleSmall.size
                                    font.weight: Font.DemiBold
                                    color: QelTheme.tokens.ink
                                }
                                QelSpinner {
                                    visible: pageState.loadingPosts && pageState.hasPosts
                                    size: 18
                                    strokeWidth: 2
                                    running: visible
                                }
                            }
                            Column {
                                visible: pageState.postsErrorText.length > 0
                                width: parent.width
                                Text {
                                    x: 16
                                    width: parent.width - 32
                                    wrapMode: Text.Wrap
                                    text: pageState.postsErrorText
                                    textFormat: Text.PlainText
                                    color: Design.tones.inkSecondary
                                }
                                Button {
                                    x: 8
                                    flat: true
                                    enabled: !pageState.loadingPosts
                                    text: L10n.pick("重试", "Retry")
                                    onClicked: pageState.loadPosts(false)
                                }
                            }
                            LoadingState {
                                visible: pageState.postsErrorText.length === 0 && pageState.loadingPosts && !pageState.hasPosts
                                width: parent.width
                                height: visible ? 96 : 0
                            }
                            Text {
                                objectName: "applicationNoPosts"
                                visible: pageState.postsErrorText.length === 0 && !pageState.loadingPosts && !pageState.hasPosts
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: L10n.pick("暂无城市圈内容", "No city posts yet")
                                textFormat: Text.PlainText
                                color: Design.tones.inkSecondary
                            }
                            Repeater {
                                model: pageState.postsErrorText.length === 0 ? pageState.posts : null
                                AccountPostRow {
                                    id: postRow
                                    x: 12
                                    width: postsHeader.width - 24
                                    onOpened: pageState.openPost(postRow.postId, false)
                                    onLikeRequested: pageState.like(postRow.postId)
                                }
                            }
                            Button {
                                objectName: "applicationLoadMore"
                                visible: pageState.postsErrorText.length === 0 && pageState.showLoadMore
                                anchors.horizontalCenter: parent.horizontalCenter
                                flat: true
                                enabled: !pageState.loadingPosts
                                text: pageState.loadingPosts ? L10n.pick("加载中…", "Loading…") : L10n.pick("加载更多", "Load more")
                                onClicked: pageState.loadPosts(true)
                            }
                        }
                    }
                }
            }
        }

        // The service menu.
        Item {
            id: menuBar
            objectName: "applicationMenuBar"
            readonly property bool shown: pageState.hasRecord && !pageState.manage && pageState.menuEntries.length > 0
            anchors.bottom: parent.bottom
            width: parent.width
            height: shown ? 54 : 0
            visible: shown
            Rectangle { width: parent.width; height: 1; color: QelTheme.tokens.hairline }
            PageWidth {
                anchors.fill: parent
                Row {
                    height: 54
                    Repeater {
                        model: pageState.menuEntries
                        Item {
                            id: menuCell
                            required property accountMenuEntry modelData
                            required property int index
                            width: parent.width / Math.max(1, pageState.menuEntries.length)
                            height: 54
                            Rectangle {
                                visible: menuCell.index > 0
                                width: 0.5
                                height: 22
                                anchors.verticalCenter: parent.verticalCenter
                                color: QelTheme.tokens.hairline
                            }
                            Button {
                                objectName: "applicationMenu-" + menuCell.index
                                anchors.fill: parent
                                anchors.margins: 4
                                flat: true
                                enabled: !pageState.running
                                text: menuCell.modelData.title
                                onClicked: pageState.openMenuEntry(menuCell.modelData.index)
                            }
                        }
                    }
                }
            }
        }
    }

    // The workbench, wide: the navigation beside the pane.
    Item {
        anchors.fill: parent
        visible: page.workbench && page.wide
        WorkbenchNav {
            id: nav
            width: 248
            height: parent.height
            account: pageState
        }
        Rectangle { x: 248; width: 1; height: parent.height; color: QelTheme.tokens.hairline }
        EmbeddedPage {
            id: pane
            objectName: "workbenchPane"
            x: 249
            width: parent.width - 249
            height: parent.height
            maxWidth: 1240
            onChanged: pageState.load(true)
            // The home page.
            Item {
                anchors.fill: parent
                visible: pageState.shownSection === "overview"
                QelAppBar {
                    id: homeBar
                    width: parent.width
                    height: 48
                    title: L10n.pick("首页", "Home")
                    automaticallyImplyLeading: false
                    actions: [
                        ToolButton {
                            objectName: "homeRefresh"
                            enabled: pageState.canRefresh
                            width: 40
                            height: 40
                            text: "⟳"
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.pick("刷新", "Refresh")
                            Accessible.name: ToolTip.text
                            onClicked: pageState.load(true)
                        },
                        Item { width: 4; height: 1 }
                    ]
                }
                Column {
                    id: homeTop
                    anchors.top: homeBar.bottom
                    width: parent.width
                    ApplicationStatus {
                        width: parent.width
                        busy: pageState.busy
                        errorText: pageState.errorText
                        retryVisible: pageState.retryVisible
                        onRetry: pageState.retry()
                    }
                    QelProgress {
                        width: parent.width
                        barHeight: 3
                        opacity: pageState.loading ? 1 : 0
                    }
                }
                Flickable {
                    objectName: "workbenchHome"
                    anchors.top: homeTop.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    clip: true
                    contentHeight: wideOverview.implicitHeight
                    ApplicationOverview {
                        id: wideOverview
                        width: parent.width
                        account: pageState
                        embedded: true
                    }
                }
            }
            Loader {
                id: paneLoader
                anchors.fill: parent
                visible: pageState.shownSection !== "overview"
            }
        }
    }

    // The workbench, narrow: the home overview; the navigation in the drawer.
    Item {
        anchors.fill: parent
        visible: page.workbench && !page.wide
        Column {
            id: narrowTop
            width: parent.width
            ApplicationStatus {
                width: parent.width
                busy: pageState.busy
                errorText: pageState.errorText
                retryVisible: pageState.retryVisible
                onRetry: pageState.retry()
            }
            QelProgress {
                width: parent.width
                barHeight: 3
                opacity: pageState.loading ? 1 : 0
            }
        }
        Flickable {
            objectName: "workbenchNarrowHome"
            anchors.top: narrowTop.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            contentHeight: narrowOverview.implicitHeight
            ApplicationOverview {
                id: narrowOverview
                width: parent.width
                account: pageState
                embedded: false
            }
        }
    }
    Drawer {
        id: drawer
        objectName: "workbenchDrawerPanel"
        width: 280
        height: page.height
        interactive: page.workbench && !page.wide
        WorkbenchNav {
            anchors.fill: parent
            account: pageState
            inDrawer: true
            onPicked: drawer.close()
        }
    }
}
