pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatSearch

// The search inside one chat: words, kind, day and sender over what this device keeps, newest
// first; a result returns to the conversation at that message.
Page {
    id: page
    objectName: "chatSearchPage"
    property real roomId: 0
    property bool group: false

    ChatSearchState {
        id: pageState
        roomId: page.roomId
        group: page.group
        Component.onCompleted: start()
        onTextChanged: if (field.text !== text) field.text = text
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("查找聊天记录", "Search this chat")
        canGoBack: true
        onBack: Views.popPage()
    }

    PageWidth {
        anchors.fill: parent
        Column {
            id: filters
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 10
            QelSearchField {
                id: field
                objectName: "chatSearchField"
                width: parent.width
                hint: L10n.pick("仅搜索本机保存的记录", "Only searches history saved on this device")
                debounce: 0
                onChanged: (text) => pageState.text = text
            }
            Flickable {
                width: parent.width
                height: pills.implicitHeight
                contentWidth: pills.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                QelPillBar {
                    id: pills
                    objectName: "chatSearchKinds"
                    width: Math.max(implicitWidth, filters.width)
                    items: pageState.kindPills
                    selected: [pageState.kind]
                    onToggle: (value) => pageState.setKind(value)
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                Button {
                    objectName: "chatSearchDay"
                    flat: true
                    text: "📅 " + pageState.dayLabel
                    onClicked: pageState.chooseDay()
                }
                ComboBox {
                    objectName: "chatSearchSender"
                    model: pageState.senderNames
                    currentIndex: pageState.senderIndex
                    onActivated: (index) => pageState.chooseSender(index)
                }
                Button {
                    objectName: "chatSearchClear"
                    flat: true
                    text: L10n.pick("清除筛选", "Clear filters")
                    onClicked: pageState.clearFilters()
                }
            }
        }
        QelProgress {
            id: progress
            anchors.top: filters.bottom
            anchors.topMargin: 6
            width: parent.width
            barHeight: 3
            height: 3
            opacity: pageState.loading ? 1 : 0
        }
        Button {
            id: retryButton
            objectName: "chatSearchRetry"
            anchors.top: progress.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            visible: pageState.failed
            height: visible ? implicitHeight : 0
            flat: true
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.retry()
        }
        ListView {
            objectName: "chatSearchResults"
            anchors.top: retryButton.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: pageState.results
            boundsBehavior: Flickable.StopAtBounds
            delegate: ListItem {
                id: result
                required property int index
                required property string icon
                required property string title
                required property string subtitle
                objectName: "chatSearchResult-" + index
                width: ListView.view.width
                hasLeading: true
                QelListRow {
                    title: result.title
                    subtitle: result.subtitle
                    tappable: true
                    onTapped: pageState.open(result.index)
                    leading: Text {
                        text: result.icon
                        font.pixelSize: 20
                    }
                }
            }
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                height: pageState.hasMore ? 52 : 0
                Button {
                    objectName: "chatSearchMore"
                    anchors.centerIn: parent
                    visible: pageState.hasMore
                    enabled: !pageState.loading
                    flat: true
                    text: L10n.pick("加载更多", "Load more")
                    onClicked: pageState.loadMore()
                }
            }
        }
    }
}
