pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Design as VD
import Velmora.Pages.Community

// Every list of community posts: the city feed (the community tab), its search, the user's own
// posts and their search, an application's posts. The state decides; this file lays out.
Page {
    id: page
    objectName: page.searching ? "communitySearchPage" : page.mine ? "communityMinePage" : "communityPage"
    property bool mine: false
    property bool searching: false
    property string serviceId
    property string stateFilter
    property string channel: "city"
    property string kind
    property bool opensPostsItself: false
    signal postOpened(double id)

    CommunityFeedState {
        id: pageState
        mine: page.mine
        searching: page.searching
        serviceId: page.serviceId
        stateFilter: page.stateFilter
        initialChannel: page.channel
        initialKind: page.kind
        opensPostsItself: page.opensPostsItself
        onOpenPostRequested: id => page.postOpened(id)
        onScrollToTopRequested: page.scrollToTop()
        onListRestarted: {
            toTop.stop()
            list.restarted = true
            list.forceLayout()
            list.positionViewAtBeginning()
        }
        onAboutToMergeMore: list.takeAnchor()
        onMergedMore: Qt.callLater(list.restoreAnchor)
        onCloseRequested: Views.popPage()
    }

    function scrollToTop() {
        toTop.stop()
        toTop.from = list.contentY
        toTop.to = list.originY
        toTop.start()
    }
    CommunitySheets { id: sheets }
    function openCategorySheet() {
        sheets.showCategorySheet(pageState.categoryOptions()).done.connect(v => pageState.chooseCategory(v))
    }

    Keys.onEscapePressed: if (page.searching) pageState.close()
    background: QelAmbientBackground {}

    header: Item {
        implicitHeight: 48
        QelAppBar {
            visible: !page.searching
            anchors.fill: parent
            title: pageState.title
            canGoBack: !pageState.cityFeed
            onBack: pageState.close()
            leading: AbstractButton {
                id: cityPill
                objectName: "communityCityPill"
                visible: pageState.cityFeed
                width: visible ? implicitWidth : 0
                padding: 0
                leftPadding: 12
                rightPadding: 10
                topPadding: 6
                bottomPadding: 6
                Accessible.name: L10n.pick("选择城市", "Choose city")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: pageState.openCity()
                background: Rectangle {
                    radius: height / 2
                    color: cityPill.down ? QelTheme.comp.highlight : Qt.alpha(QelTheme.scheme.primary, 0.08)
                }
                contentItem: Row {
                    spacing: 4
                    Text { text: "⌖"; font.pixelSize: 15; color: QelTheme.scheme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "communityCityTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: pageState.cityPillText
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.titleMedium.size
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                    Text { text: "⌄"; font.pixelSize: 15; color: QelTheme.tokens.ink; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            actions: [
                ToolButton {
                    objectName: "communityApplications"
                    visible: pageState.showApplications
                    width: visible ? 44 : 0
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("应用号", "Applications")
                    Accessible.name: ToolTip.text
                    text: "⊞"
                    font.pixelSize: 20
                    onClicked: pageState.openApplications()
                },
                ToolButton {
                    objectName: "communitySearch"
                    visible: pageState.showSearch
                    width: visible ? 44 : 0
                    enabled: pageState.canSearch
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("搜索", "Search")
                    Accessible.name: ToolTip.text
                    onClicked: pageState.openSearch()
                    QelIcon {
                        anchors.centerIn: parent
                        glyph: QelIcon.Search
                        size: 22
                        color: parent.enabled ? QelTheme.tokens.ink : QelTheme.tokens.inkTertiary
                    }
                },
                ToolButton {
                    objectName: "communityCompose"
                    visible: pageState.showCompose
                    width: visible ? 44 : 0
                    enabled: pageState.canCompose
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("发布信息", "Post")
                    Accessible.name: ToolTip.text
                    text: "＋"
                    font.pixelSize: 22
                    onClicked: pageState.openCompose()
                },
                Item { width: 8; height: 1 }
            ]
        }
        QelAppBar {
            id: searchBar
            visible: page.searching
            anchors.fill: parent
            automaticallyImplyLeading: false
            titleSpacing: 12
            leading: QelSearchField {
                objectName: "communitySearchField"
                width: searchBar.width - cancel.width - 40
                autofocus: page.searching
                maxLength: 80
                hint: pageState.searchHint
                onChanged: text => pageState.searchChanged(text)
                onSearch: text => pageState.searchSubmit(text)
            }
            actions: [
                Button {
                    id: cancel
                    objectName: "communitySearchCancel"
                    flat: true
                    text: L10n.pick("取消", "Cancel")
                    onClicked: pageState.close()
                },
                Item { width: 4; height: 1 }
            ]
        }
    }

    NumberAnimation {
        id: toTop
        target: list
        property: "contentY"
        duration: 260
        easing.type: Easing.OutCubic
    }

    Column {
        id: top
        width: Math.min(page.width, 920)
        anchors.horizontalCenter: parent.horizontalCenter
        visible: pageState.showHeader

        // The kind tabs: a sliding highlight under the active one; the active one again
        // scrolls to the top, or refreshes.
        Item {
            id: tabs
            objectName: "community-kind-tabs"
            x: 12
            width: parent.width - 24
            height: 38 + 8
            readonly property real cell: tabs.width / Math.max(1, pageState.tabs.length)
            Rectangle {
                y: 4
                width: parent.width
                height: 38
                radius: 19
                color: QelTheme.tokens.segmentTrack
            }
            Rectangle {
                y: 7
                x: pageState.activeTab * tabs.cell + 3
                width: tabs.cell - 6
                height: 32
                radius: 16
                color: QelTheme.tokens.segmentThumb
                Behavior on x { NumberAnimation { duration: QelTheme.motion.duration(240); easing.type: Easing.OutCubic } }
            }
            Row {
                y: 4
                Repeater {
                    model: pageState.tabs
                    AbstractButton {
                        id: tab
                        required property int index
                        required property string modelData
                        objectName: "community-tab-" + tab.index
                        width: tabs.cell
                        height: 38
                        Accessible.name: tab.modelData
                        onClicked: {
                            QelTheme.hapticSelection(tab)
                            pageState.tapTab(tab.index, list.contentY - list.originY > 0)
                        }
                        contentItem: Text {
                            text: tab.modelData
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: tab.index === pageState.activeTab ? Font.Bold : Font.Normal
                            color: QelTheme.tokens.ink
                        }
                        background: Item {}
                    }
                }
            }
        }

        // Area, sort and category pills, and Reset while a filter is on.
        Item {
            id: filterRow
            objectName: "community-filter-row"
            visible: pageState.showFilterRow
            x: 12
            width: parent.width - 24
            height: visible ? 44 : 0
            readonly property bool compact: filterRow.width < 420
            readonly property real gap: filterRow.compact ? 6 : 8
            readonly property real flexTotal: (pageState.showAreaFilter ? pageState.areaFlex : 0) + pageState.sortFlex * (pageState.showAreaFilter ? 1 : 0)
                                              + (pageState.showCategoryPill ? pageState.categoryFlex : 0)
            readonly property real room: filterRow.width - (reset.visible ? reset.width + (filterRow.compact ? 2 : 6) : 0) - 2 * filterRow.gap
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: filterRow.gap
                FeedFilter {
                    objectName: "community-area-filter"
                    visible: pageState.showAreaFilter
                    width: Math.min(implicitWidth, filterRow.room * pageState.areaFlex / Math.max(1, filterRow.flexTotal))
                    glyph: "⌖"
                    sheetTitle: L10n.pick("区域", "Area")
                    options: pageState.areaOptions
                    active: pageState.areaActive
                    compact: filterRow.compact
                    onSelected: code => pageState.chooseArea(code)
                }
                FeedFilter {
                    objectName: "community-sort-filter"
                    visible: pageState.showAreaFilter
                    width: Math.min(implicitWidth, filterRow.room * pageState.sortFlex / Math.max(1, filterRow.flexTotal))
                    glyph: "⇅"
                    sheetTitle: L10n.pick("排序", "Sort")
                    options: pageState.sortOptions
                    active: pageState.nearest
                    busy: pageState.locating
                    compact: filterRow.compact
                    note: L10n.pick("距离最近仅获取一次定位，用于本城排序", "Nearest uses your location once within this city")
                    onSelected: code => pageState.chooseSort(code)
                }
                FilterPill {
                    objectName: "community-category-sheet"
                    visible: pageState.showCategoryPill
                    width: Math.min(implicitWidth, filterRow.room * pageState.categoryFlex / Math.max(1, filterRow.flexTotal))
                    glyph: "☰"
                    label: pageState.categoryPillLabel
                    tooltip: pageState.categoryPillTooltip
                    active: pageState.categoryActive
                    compact: filterRow.compact
                    onClicked: page.openCategorySheet()
                }
            }
            Button {
                id: reset
                objectName: "communityResetFilters"
                visible: pageState.filtersActive
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: L10n.pick("重置", "Reset")
                onClicked: pageState.resetFilters()
            }
        }
        Row {
            visible: pageState.showNearestLine
            x: 16
            height: visible ? 36 : 0
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("按本次位置排序", "Sorted by this location")
                font.pixelSize: 13
                color: VD.Design.tones.inkSecondary
            }
            Button {
                objectName: "communityLocateAgain"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                enabled: !pageState.locating
                text: L10n.pick("重新定位", "Locate again")
                onClicked: pageState.locateAgain()
            }
        }
        Row {
            visible: pageState.locationErrorText.length > 0
            x: 16
            height: visible ? 36 : 0
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, top.width - 120)
                text: pageState.locationErrorText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: VD.Design.tones.danger
            }
            Button {
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: L10n.pick("关闭", "Dismiss")
                onClicked: pageState.dismissLocationError()
            }
        }
    }

    Item {
        id: bodyArea
        anchors.top: top.visible ? top.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingState {
            anchors.fill: parent
            visible: pageState.body === CommunityFeedState.BootLoading
        }
        CommunityFailure {
            anchors.fill: parent
            visible: pageState.body === CommunityFeedState.BootFailed || pageState.body === CommunityFeedState.Failed
            failureText: pageState.failureText
            onRetry: pageState.body === CommunityFeedState.BootFailed ? pageState.refresh() : pageState.load()
        }
        Loader {
            anchors.fill: parent
            active: pageState.body === CommunityFeedState.Unbound
            // By its file: Qt 6.4 refuses to make an inline component of this bound file from
            // inside the Loader ("outside its creation context").
            Component.onCompleted: setSource("CommunityCityView.qml", { embedded: true })
        }
        EmptyState {
            objectName: "communityPaused"
            anchors.fill: parent
            visible: pageState.body === CommunityFeedState.Paused
            icon: "⏸"
            title: L10n.pick("当前城市已暂停城市圈服务", "Community is paused in your city")
            TonalButton {
                text: L10n.pick("选择城市", "Choose city")
                onClicked: pageState.openCity()
            }
        }
        Text {
            objectName: "communitySearchHint"
            anchors.centerIn: parent
            visible: pageState.body === CommunityFeedState.SearchHint
            text: pageState.searchBodyHint
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: VD.Design.tones.inkSecondary
        }

        QelRefresh {
            id: refresher
            visible: pageState.body === CommunityFeedState.List
            width: Math.min(parent.width, 920)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            refreshing: false
            onRefreshRequested: { pageState.refresh(); refresher.refreshing = false }

            ListView {
                id: list
                objectName: "communityList"
                anchors.fill: parent
                clip: true
                property real headerWas: 0
                // Set by a plain load: its first rows show from the top (the emptied list may
                // not have laid itself out again before they come).
                property bool restarted: false
                // The post at the top edge before a further page merged in, and how far its top
                // stood from that edge.
                property double anchorPost: 0
                property real anchorOffset: 0
                function takeAnchor() {
                    list.anchorPost = 0
                    if (list.moving)
                        return
                    // A row of this list (the header and footer are none).
                    const row = list.indexAt(list.width / 2, list.contentY + 1)
                    const item = row >= 0 ? list.itemAtIndex(row) : null
                    const id = pageState.idAt(row)
                    if (!item || id === 0)
                        return
                    list.anchorPost = id
                    list.anchorOffset = item.y - list.contentY
                }
                function restoreAnchor() {
                    const id = list.anchorPost
                    list.anchorPost = 0
                    if (id === 0 || list.moving)
                        return
                    const row = pageState.rowOf(id)
                    if (row < 0)
                        return
                    list.forceLayout()
                    list.positionViewAtIndex(row, ListView.Beginning)
                    const item = list.itemAtIndex(row)
                    if (item)
                        list.contentY = Math.max(list.originY, item.y - list.anchorOffset)
                }
                onCountChanged: {
                    if (list.restarted && list.count > 0) {
                        list.restarted = false
                        list.forceLayout()
                        list.positionViewAtBeginning()
                    }
                }
                model: pageState.posts
                boundsBehavior: Flickable.DragOverBounds
                // Rows leaving the list are kept for the posts coming in: a card is costly to make.
                reuseItems: true
                cacheBuffer: 600
                onContentYChanged: pageState.scrolled(list.contentY - list.originY,
                                                      Math.max(0, list.contentHeight - (list.contentY - list.originY) - list.height),
                                                      list.moving)
                // By their files (see there); each gets the feed once made.
                header: Qt.createComponent("FeedListHeader.qml")
                footer: Qt.createComponent("FeedListFooter.qml")
                onHeaderItemChanged: {
                    const h = list.headerItem
                    if (!h)
                        return
                    h.width = Qt.binding(() => list.width)
                    h.searching = Qt.binding(() => page.searching)
                    h.listHeight = Qt.binding(() => list.height)
                    h.feed = pageState
                    h.moreCategories.connect(page.openCategorySheet)
                    // The list keeps its first row in place when the header grows; at the top
                    // the header is shown whole instead.
                    h.heightChanged.connect(() => {
                        const was = list.headerWas
                        list.headerWas = h.height
                        if (!list.moving && list.contentY - list.originY < Math.max(was, h.height) + 1)
                            Qt.callLater(list.positionViewAtBeginning)
                    })
                }
                onFooterItemChanged: {
                    const f = list.footerItem
                    if (!f)
                        return
                    f.width = Qt.binding(() => list.width)
                    f.feed = pageState
                }

                // The card's own properties are set from the row's (redeclaring them on the card
                // would hide them from the card itself).
                delegate: Item {
                    id: row
                    required property double postId
                    required property double revision
                    required property string title
                    required property string body
                    required property bool pinned
                    required property bool showsTitle
                    required property bool pinInBody
                    required property string tagText
                    required property int tagTone
                    required property bool tagTappable
                    required property double categoryId
                    required property string metaLine
                    required property string rewardText
                    required property var images
                    required property bool liked
                    required property string likeText
                    required property bool likeEnabled
                    required property string replyText
                    required property bool canInteract
                    required property string author
                    required property double authorSeed
                    required property string avatar
                    required property bool application
                    required property string applicationTap
                    required property bool hasLocation
                    required property string distanceText
                    required property bool liking
                    width: list.width
                    height: card.implicitHeight
                    CommunityPostCard {
                        id: card
                        width: row.width
                        postId: row.postId
                        revision: row.revision
                        title: row.title
                        body: row.body
                        pinned: row.pinned
                        showsTitle: row.showsTitle
                        pinInBody: row.pinInBody
                        tagText: row.tagText
                        tagTone: row.tagTone
                        tagTappable: row.tagTappable
                        categoryId: row.categoryId
                        metaLine: row.metaLine
                        rewardText: row.rewardText
                        images: row.images
                        liked: row.liked
                        likeText: row.likeText
                        likeEnabled: row.likeEnabled
                        replyText: row.replyText
                        canInteract: row.canInteract
                        author: row.author
                        authorSeed: row.authorSeed
                        avatar: row.avatar
                        application: row.application
                        applicationTap: row.applicationTap
                        hasLocation: row.hasLocation
                        distanceText: row.distanceText
                        liking: row.liking
                        showAuthor: page.serviceId.length === 0
                        onOpened: pageState.openPost(row.postId)
                        onLikeRequested: pageState.like(row.postId)
                        onCategoryTapped: id => pageState.tagCategory(id)
                        onPhotoOpened: index => pageState.openPhotos(row.postId, index)
                        onApplicationOpened: route => pageState.openApplication(route)
                    }
                }
            }
        }

        AbstractButton {
            objectName: "community-back-to-top"
            visible: pageState.showBackToTop && pageState.hasPosts
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: pageState.showErrorBanner ? 56 : 16
            width: 44
            height: 44
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("回到顶部", "Back to top")
            Accessible.name: ToolTip.text
            onClicked: page.scrollToTop()
            background: QelGlass { radius: 22 }
            contentItem: Text {
                text: "↑"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 20
                color: QelTheme.tokens.ink
            }
        }
        Button {
            objectName: "communityUpdateFailed"
            visible: pageState.showErrorBanner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            anchors.bottomMargin: 8
            flat: true
            text: L10n.pick("更新失败，已保留当前内容 · 点击重试", "Update failed · Content retained · Retry")
            onClicked: pageState.retryUpdate()
        }
    }
}
