pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// "进店": an application's shop for the customer, with the bag bar at the bottom while the
// shop is open.
Page {
    id: page
    objectName: "applicationShopPage"
    property string publicId

    ApplicationShopPageState {
        id: pageState
        publicId: page.publicId
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("进店", "Shop")
        canGoBack: true
        onBack: Views.popPage()
        actions: ToolButton {
            objectName: "shop-my-orders"
            text: L10n.pick("我的订单", "My orders")
            onClicked: pageState.showOrders = !pageState.showOrders
        }
    }
    footer: Rectangle {
        visible: pageState.ready
        implicitHeight: visible ? 64 : 0
        color: QelTheme.scheme.surface
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text { text: "🛍"; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "shopBagCount"
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("购物袋 · ", "Bag · ") + pageState.bagCount + L10n.pick(" 件", " items")
                color: QelTheme.tokens.ink
                font.pixelSize: QelTheme.text.bodyLarge.size
            }
        }
        QelSubmitButton {
            objectName: "shop-checkout"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            enabled: !pageState.running
            busy: pageState.running
            label: L10n.pick("下单", "Place order")
            onPressed: pageState.checkout()
        }
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.loading && !pageState.ready
    }
    ScrollColumn {
        id: body
        anchors.fill: parent
        visible: !(pageState.loading && !pageState.ready)
        spacing: 12

        ShopOrdersPane {
            visible: pageState.showOrders
        }
        Text {
            objectName: "shopLoadError"
            visible: pageState.errorText.length > 0
            text: pageState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QelTheme.tokens.danger
        }
        Text {
            objectName: "shopClosed"
            visible: pageState.closedText.length > 0
            text: pageState.closedText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QelTheme.tokens.inkSecondary
        }
        BrandHero {
            visible: pageState.ready
            Column {
                id: hero
                width: parent ? parent.width : 0
                spacing: 6
                Row {
                    spacing: 12
                    Rectangle {
                        width: 64
                        height: 64
                        radius: 16
                        clip: true
                        color: QelTheme.scheme.surface
                        Text {
                            anchors.centerIn: parent
                            visible: logo.status !== Image.Ready
                            text: "🏪"
                            font.pixelSize: 30
                        }
                        Image {
                            id: logo
                            anchors.fill: parent
                            source: pageState.logo
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "shopName"
                            text: pageState.name
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.titleLarge.size
                            font.weight: Font.Bold
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            text: L10n.pick("营业中", "Open")
                            color: QelTheme.scheme.primary
                            font.pixelSize: QelTheme.text.bodySmall.size
                        }
                    }
                }
                Repeater {
                    model: [pageState.intro, pageState.addressLine]
                    Text {
                        required property string modelData
                        visible: modelData.length > 0
                        width: hero.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: QelTheme.tokens.inkSecondary
                    }
                }
            }
        }
        QelPillBar {
            objectName: "shopCategories"
            visible: pageState.ready && pageState.categories.length > 0
            items: pageState.categories
            keys: Array.from(pageState.categories, c => "shop-category-" + c.value)
            selected: [pageState.category]
            onToggle: value => pageState.chooseCategory(value)
        }
        Text {
            objectName: "shopFeeLine"
            visible: pageState.ready
            text: pageState.feeLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QelTheme.tokens.inkSecondary
        }
        QelPillBar {
            objectName: "shopModes"
            visible: pageState.ready && pageState.modes.length > 0
            items: pageState.modes
            keys: Array.from(pageState.modes, m => "shop-mode-" + m.value)
            selected: [pageState.mode]
            onToggle: value => pageState.chooseMode(value)
        }
        Repeater {
            model: pageState.ready ? pageState.infoLines : []
            Text {
                required property string modelData
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
        }
        Repeater {
            model: pageState.ready ? pageState.products : []
            QelCard {
                id: productCard
                required property shopProductValue modelData
                objectName: "shop-product-" + modelData.id
                padding: 12
                implicitHeight: 72
                Item {
                    width: parent ? parent.width : 0
                    height: 48
                    Rectangle {
                        id: cover
                        width: 48
                        height: 48
                        radius: 6
                        clip: true
                        color: QelTheme.scheme.surfaceContainerHigh
                        Text {
                            anchors.centerIn: parent
                            visible: coverImage.status !== Image.Ready
                            text: "🛍"
                            font.pixelSize: 22
                        }
                        Image {
                            id: coverImage
                            anchors.fill: parent
                            source: productCard.modelData.cover
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                    }
                    Column {
                        anchors.left: cover.right
                        anchors.leftMargin: 12
                        anchors.right: stepper.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: productCard.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: QelTheme.text.bodyLarge.size
                            font.weight: Font.DemiBold
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            width: parent.width
                            text: productCard.modelData.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: QelTheme.tokens.inkSecondary
                        }
                    }
                    Row {
                        id: stepper
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        ToolButton {
                            objectName: "shop-minus-" + productCard.modelData.id
                            enabled: productCard.modelData.quantity > 0
                            text: "−"
                            onClicked: pageState.remove(productCard.modelData.id)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            horizontalAlignment: Text.AlignHCenter
                            text: productCard.modelData.quantity
                            color: QelTheme.tokens.ink
                        }
                        ToolButton {
                            objectName: "shop-plus-" + productCard.modelData.id
                            enabled: productCard.modelData.quantity < 99
                            text: "+"
                            onClicked: pageState.add(productCard.modelData.id)
                        }
                    }
                }
            }
        }
        Text {
            visible: pageState.ready && pageState.coupons.length > 0
            text: L10n.pick("优惠券", "Coupons")
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        QelPillBar {
            objectName: "shopCoupons"
            visible: pageState.ready && pageState.coupons.length > 0
            items: pageState.coupons
            keys: Array.from(pageState.coupons, c => "shop-coupon-" + c.value)
            selected: [pageState.coupon]
            onToggle: value => pageState.tapCoupon(value)
        }
        LabeledField {
            visible: pageState.ready
            label: pageState.mode === "instore" ? L10n.pick("联系人", "Name") : L10n.pick("收货人", "Name")
            QelTextInput {
                inputKey: "shopContactName"
                width: parent ? parent.width : 0
                text: pageState.contactName
                onEdited: text => pageState.contactName = text
            }
        }
        LabeledField {
            visible: pageState.ready
            label: L10n.pick("联系电话", "Phone")
            QelTextInput {
                inputKey: "shopContactPhone"
                width: parent ? parent.width : 0
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: pageState.contactPhone
                onEdited: text => pageState.contactPhone = text
            }
        }
        LabeledField {
            objectName: "shopAddressField"
            visible: pageState.ready && pageState.mode === "delivery"
            label: L10n.pick("送货地址", "Address")
            QelTextInput {
                inputKey: "shopAddress"
                width: parent ? parent.width : 0
                text: pageState.address
                onEdited: text => pageState.address = text
            }
        }
        Column {
            objectName: "shopLastOrder"
            visible: pageState.hasLastOrder
            spacing: 8
            Text {
                objectName: "shopLastOrderLine"
                width: parent.width
                text: pageState.lastOrderLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyLarge.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Column {
                visible: pageState.redeemUrl.length > 0
                width: parent.width
                spacing: 6
                Text {
                    objectName: "shopRedeemCode"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: pageState.redeemCode
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.headlineMedium.size
                    font.weight: Font.Bold
                    font.letterSpacing: 4
                    color: QelTheme.tokens.ink
                }
                QrCode {
                    objectName: "shopRedeemQr"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 180
                    height: 180
                    text: pageState.redeemUrl
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pick("请让店员扫码核销", "Show this code to the shop")
                    color: QelTheme.tokens.inkSecondary
                }
            }
            ShopOrderCard {
                objectName: "shopLastOrderCard"
                width: parent.width
                order: pageState.lastOrderCard
                busy: pageState.running
                onAction: key => pageState.actOnLastOrder(key)
            }
        }
    }
}
