pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// A shop's orders (with an application id: tabs with counts, a search, the staff's cards) or
// the signed-in customer's own orders (without one). Loads when first shown and again each
// time it is shown anew.
Column {
    id: pane
    objectName: "shopOrdersPane"
    property string applicationId
    property string initialTab: "all"
    spacing: 10

    ShopOrdersPaneState {
        id: paneState
        applicationId: pane.applicationId
        initialTab: pane.initialTab
    }
    function show() {
        if (!pane.visible)
            return
        if (pane.shown)
            paneState.reload()
        else
            paneState.start()
        pane.shown = true
    }
    property bool shown: false
    onVisibleChanged: show()
    Component.onCompleted: show()

    QelPillBar {
        objectName: "shopOrderTabs"
        width: pane.width
        visible: paneState.manage
        interactive: !paneState.busy
        items: paneState.tabs
        keys: Array.from(paneState.tabs, t => "shop-tab-" + t.value)
        selected: [paneState.tab]
        onToggle: value => paneState.chooseTab(value)
    }
    Row {
        visible: paneState.manage
        width: pane.width
        spacing: 8
        QelTextInput {
            inputKey: "shopOrderSearch"
            width: parent.width - searchButton.width - 8
            hint: L10n.pick("订单号/手机号", "Order number / phone")
            text: paneState.searchText
            onEdited: text => paneState.searchText = text
            onSubmitted: paneState.reload()
        }
        Button {
            id: searchButton
            objectName: "shopOrderSearchButton"
            enabled: !paneState.busy
            text: L10n.pick("搜索", "Search")
            onClicked: paneState.reload()
        }
    }
    Row {
        visible: paneState.errorText.length > 0
        width: pane.width
        spacing: 8
        Text {
            objectName: "shopOrdersError"
            width: parent.width - retry.width - 8
            anchors.verticalCenter: parent.verticalCenter
            text: paneState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QelTheme.tokens.danger
        }
        Button {
            id: retry
            objectName: "shopOrdersRetry"
            flat: true
            text: L10n.pick("重试", "Retry")
            onClicked: paneState.reload()
        }
    }
    QelProgress {
        width: pane.width
        visible: paneState.loading
        barHeight: 3
    }
    Text {
        objectName: "shopOrdersEmpty"
        visible: paneState.empty
        width: pane.width
        horizontalAlignment: Text.AlignHCenter
        text: L10n.pick("暂无订单", "No orders yet")
        color: QelTheme.tokens.inkSecondary
    }
    Repeater {
        model: paneState.cards
        ShopOrderCard {
            required property int index
            required property shopOrderCardValue modelData
            objectName: "shopOrderCard" + index
            width: pane.width
            order: modelData
            busy: paneState.busy || paneState.loading
            onAction: key => paneState.act(index, key)
        }
    }
    Button {
        objectName: "shopOrdersMore"
        visible: paneState.canLoadMore
        enabled: !paneState.loading && !paneState.busy
        flat: true
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        text: L10n.pick("加载更多", "Load more")
        onClicked: paneState.loadMore()
    }
}
