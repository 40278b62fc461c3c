pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// "商城管理": an application's team runs its shop in six sections, beside a side menu when
// wide (or inside the workbench's pane), under a pill bar when narrow
// ("/applications/manage/:id/shop").
Page {
    id: page
    objectName: "applicationShopDeskPage"
    property string applicationId
    property string applicationName
    readonly property bool embedded: parent ? Views.isEmbedded(page) : false

    ShopDeskState {
        id: pageState
        applicationId: page.applicationId
        applicationName: page.applicationName
        embedded: page.embedded
        width: page.width
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.title
        canGoBack: !page.embedded
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "shopNavigation"
                visible: pageState.showsNavigation
                text: "⊞"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("商城导航", "Shop navigation")
                Accessible.name: ToolTip.text
                onClicked: pageState.openNavigation()
            }
        ]
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.loading
    }

    Column {
        id: topBar
        width: parent.width
        visible: !pageState.loading
        QelPillBar {
            objectName: "shopDeskPills"
            x: 12
            width: parent.width - 24
            visible: pageState.showsNavigation
            height: visible ? implicitHeight : 0
            interactive: !pageState.running
            items: pageState.pills
            keys: Array.from(pageState.pills, p => "shop-menu-" + p.value)
            selected: [pageState.section]
            onToggle: value => pageState.chooseSection(value)
        }
        Text {
            objectName: "shopDeskError"
            x: 12
            width: parent.width - 24
            visible: pageState.errorText.length > 0
            topPadding: 6
            bottomPadding: 6
            text: pageState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QelTheme.tokens.danger
        }
    }

    Item {
        id: content
        visible: !pageState.loading
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        readonly property bool menuOnly: !pageState.wide && pageState.section === "menu"

        ShopDeskMenu {
            id: menu
            visible: pageState.wide || content.menuOnly
            width: pageState.wide ? 196 : parent.width
            height: parent.height
            desk: pageState
        }
        Rectangle {
            visible: pageState.wide
            x: 196
            width: 1
            height: parent.height
            color: QelTheme.tokens.hairline
        }
        Item {
            id: sectionArea
            visible: !content.menuOnly
            x: pageState.wide ? 197 : 0
            width: parent.width - x
            height: parent.height
            clip: true

            // Made anew each time the overview is shown, so each visit loads afresh.
            Repeater {
                model: pageState.shownSection === "overview" ? 1 : 0
                ShopDashboard {
                    width: sectionArea.width
                    height: sectionArea.height
                    applicationId: page.applicationId
                    onOpenOrders: tab => pageState.openOrders(tab)
                    onOpenLowStock: pageState.openLowStock()
                }
            }
            Flickable {
                objectName: "shopOrdersSection"
                anchors.fill: parent
                visible: pageState.shownSection === "orders"
                contentHeight: ordersColumn.implicitHeight + 24
                clip: true
                Column {
                    id: ordersColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    // A fresh pane for each status the overview opens it with.
                    Repeater {
                        model: pageState.shownSection === "orders" ? [pageState.ordersStatus] : []
                        ShopOrdersPane {
                            required property string modelData
                            width: ordersColumn.width
                            applicationId: page.applicationId
                            initialTab: modelData
                        }
                    }
                }
            }
            ShopDeskProducts {
                anchors.fill: parent
                visible: pageState.shownSection === "products"
                desk: pageState
            }
            Flickable {
                id: form
                objectName: "shopDeskForm"
                anchors.fill: parent
                visible: pageState.shownSection === "settings" || pageState.shownSection === "coupons"
                         || pageState.shownSection === "redeem"
                contentHeight: formColumn.implicitHeight + 24
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Column {
                    id: formColumn
                    x: 12
                    y: 12
                    width: pageState.wide ? Math.min(720, form.width - 24) : form.width - 24
                    ShopDeskSettings {
                        width: parent.width
                        visible: pageState.shownSection === "settings"
                        desk: pageState
                    }
                    ShopCouponsPanel {
                        width: parent.width
                        visible: pageState.shownSection === "coupons"
                        desk: pageState
                    }
                    ShopRedeemPanel {
                        width: parent.width
                        visible: pageState.shownSection === "redeem"
                        desk: pageState
                    }
                }
            }
        }
    }

    readonly property bool showsSaveShop: !pageState.loading && !content.menuOnly && pageState.shownSection === "settings"
    readonly property bool showsProductBar: !pageState.loading && !content.menuOnly && pageState.shownSection === "products"
                                            && productBar.shows
    footer: Item {
        implicitHeight: page.showsSaveShop || page.showsProductBar ? 56 : 0
        visible: implicitHeight > 0
        Button {
            id: saveShop
            objectName: "shop-save"
            visible: page.showsSaveShop
            x: 16
            y: 8
            width: parent.width - 32
            height: 40
            highlighted: true
            enabled: pageState.canSave
            text: L10n.pick("保存店铺", "Save shop")
            onClicked: pageState.save()
        }
        ShopDeskProductBar {
            id: productBar
            visible: page.showsProductBar
            x: 16
            y: 8
            width: parent.width - 32
            height: 40
            desk: pageState
        }
    }

    RoundButton {
        objectName: "shopAddProduct"
        visible: !pageState.loading && !pageState.wide && pageState.shownSection === "products" && !pageState.editorShown
                 && !pageState.selecting
        enabled: !pageState.running
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: implicitWidth + 24
        radius: 22
        highlighted: true
        text: "+ " + L10n.pick("新增商品", "Add product")
        onClicked: pageState.newProduct()
    }
}
