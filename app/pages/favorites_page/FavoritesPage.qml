pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Favorites

// "收藏" / "Favorites": the account's favourites with a kind filter, a search, paging, pull
// to refresh and the storage used under the last page.
Page {
    id: page
    objectName: "favoritesPage"

    FavoritesPageState {
        id: pageState
        Component.onCompleted: start()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("收藏", "Favorites")
        canGoBack: true
        onBack: Views.popPage()
    }

    PageWidth {
        anchors.fill: parent
        Column {
            id: top
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 10
            QelSearchField {
                objectName: "favoritesSearch"
                width: parent.width
                hint: L10n.pick("搜索收藏", "Search favorites")
                debounce: 0
                onChanged: (text) => pageState.typed(text)
            }
            QelPillBar {
                objectName: "favoritesKinds"
                width: parent.width
                items: pageState.kindPills
                selected: [pageState.kind]
                onToggle: (value) => pageState.filter(value)
            }
            Item {
                width: parent.width
                height: 2
                QelProgress {
                    anchors.fill: parent
                    barHeight: 2
                    visible: pageState.reloading
                }
            }
        }
        Item {
            anchors.top: top.bottom
            anchors.topMargin: 6
            anchors.bottom: parent.bottom
            width: parent.width
            LoadingState {
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Loading
            }
            FailureState {
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Error
                failure: pageState.face.failure
                retry: () => pageState.refresh()
            }
            EmptyState {
                objectName: "favoritesEmpty"
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Empty
                icon: pageState.filtered ? "⊘" : "🔖"
                title: pageState.filtered ? L10n.pick("没有找到相关收藏", "No matching favorites")
                                          : L10n.pick("还没有收藏", "No favorites yet")
                message: pageState.filtered ? "" : L10n.pick("在聊天里长按消息选择「收藏」，或在网页的「更多」里收藏。收藏保存在云端，换手机登录也能看到。",
                    "Long-press a message in a chat and choose Favorite, or use More on a web page. Favorites are kept online, so they are there when you sign in on another phone.")
            }
            QelRefresh {
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Data
                refreshing: pageState.loading
                onRefreshRequested: pageState.refresh()
                ListView {
                    id: list
                    objectName: "favoritesList"
                    model: pageState.items
                    spacing: 10
                    topMargin: 4
                    leftMargin: 16
                    rightMargin: 16
                    boundsBehavior: Flickable.DragOverBounds
                    clip: true
                    onContentYChanged: pageState.scrolled(contentHeight - height - contentY)
                    delegate: FavoriteCard {
                        required property int index
                        required property real favoriteId
                        objectName: "favorite-" + favoriteId
                        width: ListView.view.width - 32
                        onOpened: pageState.openDetail(index)
                        onMenu: pageState.showActions(index)
                    }
                    footer: Item {
                        width: ListView.view ? ListView.view.width - 32 : 0
                        height: 52
                        QelSpinner {
                            anchors.centerIn: parent
                            visible: pageState.hasNext
                            width: 22
                            height: 22
                        }
                        Text {
                            objectName: "favoritesUsage"
                            anchors.centerIn: parent
                            visible: !pageState.hasNext
                            text: pageState.usageText
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: Design.tones.inkSecondary
                        }
                    }
                }
            }
        }
    }
}
