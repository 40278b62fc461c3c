pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Pages.Community

// Below the feed's posts: "Load more", its spinner or the end line. A file of its own: the
// list makes its footer in a context of its own, which Qt 6.4 refuses for a component of a
// bound file. The list hands it the feed.
Item {
    id: root
    property CommunityFeedState feed: null
    height: footerColumn.height + 16
    Column {
        id: footerColumn
        width: parent.width
        Row {
            visible: root.feed !== null && root.feed.footer === CommunityFeedState.LoadingMore
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? 44 : 0
            spacing: 8
            QelSpinner { anchors.verticalCenter: parent.verticalCenter; size: 16; strokeWidth: 2; running: parent.visible }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("正在加载更多…", "Loading more…")
                font.pixelSize: 13
                color: VD.Design.tones.inkSecondary
            }
        }
        Button {
            objectName: "communityLoadMore"
            visible: root.feed !== null && root.feed.footer === CommunityFeedState.LoadMore
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? implicitHeight : 0
            flat: true
            enabled: root.feed !== null && !root.feed.loading
            text: L10n.pick("加载更多", "Load more")
            onClicked: root.feed.loadMore()
        }
        Text {
            objectName: "communityEnd"
            visible: root.feed !== null && root.feed.footer === CommunityFeedState.EndOfFeed
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? 44 : 0
            verticalAlignment: Text.AlignVCenter
            text: L10n.pick("— 已显示全部内容 —", "— End of feed —")
            font.pixelSize: 13
            color: VD.Design.tones.inkSecondary
        }
    }
}
