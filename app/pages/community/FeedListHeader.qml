pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// Above the feed's posts: the category section, the first load's bar and the empty view. A
// file of its own: the list makes its header in a context of its own, which Qt 6.4 refuses
// for a component of a bound file. The list hands it the feed.
Column {
    id: root
    property CommunityFeedState feed: null
    property bool searching: false
    property real listHeight: 0
    signal moreCategories()
    CategoryGridSection {
        visible: root.feed !== null && root.feed.showCategorySection
        width: parent.width
        height: visible ? implicitHeight : 0
        feed: root.feed
        onMore: root.moreCategories()
    }
    QelProgress {
        objectName: "communityProgress"
        visible: root.feed !== null && root.feed.showProgress
        width: parent.width
        height: visible ? 2 : 0
        barHeight: 2
    }
    EmptyState {
        objectName: "communityEmpty"
        visible: root.feed !== null && root.feed.showEmpty
        width: parent.width
        height: visible ? Math.max(320, root.listHeight - y) : 0
        icon: root.searching ? "⌕" : "⌂"
        title: root.feed ? root.feed.emptyTitle : ""
        message: root.feed ? root.feed.emptyMessage : ""
        TonalButton {
            visible: root.feed !== null && root.feed.emptyOffersReset && !root.searching
            text: L10n.pick("重置筛选", "Reset filters")
            onClicked: root.feed.resetFilters()
        }
    }
}
