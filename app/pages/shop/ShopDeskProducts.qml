pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// "商品管理": the list (status pills, search, category filter, multi-select, rows, the
// categories bar) and the editor; side by side when wide, one at a time when narrow.
Item {
    id: root
    property ShopDeskState desk: null
    readonly property bool wide: desk !== null && desk.wide
    readonly property bool showList: wide || (desk !== null && !desk.editorShown)
    readonly property bool showEditor: wide || (desk !== null && desk.editorShown)

    function indexOf(list) {
        for (let i = 0; i < list.length; ++i)
            if (list[i].selected)
                return i
        return 0
    }

    QelSegmented {
        id: mode
        objectName: "shopProductsMode"
        visible: !root.wide
        x: 12
        y: 8
        width: root.width - 24
        height: visible ? implicitHeight : 0
        segments: [{ label: L10n.pick("商品列表", "Products"), value: false },
                   { label: L10n.pick("商品编辑", "Editor"), value: true }]
        value: root.desk ? root.desk.editorShown : false
        onChanged: value => root.desk.chooseEditing(value)
    }

    Item {
        id: listPane
        visible: root.showList
        y: mode.y + mode.height + (root.wide ? 0 : 8)
        width: root.wide ? 380 : root.width
        height: root.height - y
        Button {
            id: addButton
            objectName: "shopAddProductWide"
            visible: root.wide
            anchors.right: parent.right
            anchors.rightMargin: 8
            height: visible ? implicitHeight : 0
            flat: true
            enabled: root.desk !== null && !root.desk.running
            text: "+ " + L10n.pick("新增商品", "Add product")
            onClicked: root.desk.newProduct()
        }
        Flickable {
            anchors.top: addButton.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: listColumn.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: listColumn
                x: 12
                y: 4
                width: parent.width - 24
                spacing: 8
                QelPillBar {
                    objectName: "shopProductPills"
                    width: parent.width
                    items: root.desk ? root.desk.productPills : []
                    keys: Array.from(items, p => "shop-status-" + p.value)
                    selected: root.desk ? [root.desk.productStatus] : []
                    onToggle: value => root.desk.chooseProductStatus(value)
                }
                Row {
                    width: parent.width
                    spacing: 8
                    QelTextInput {
                        inputKey: "shopProductSearch"
                        width: (parent.width - 8) * 3 / 5
                        icon: "🔍"
                        hint: L10n.pick("搜索商品", "Search products")
                        text: root.desk ? root.desk.productSearch : ""
                        onEdited: text => root.desk.productSearch = text
                    }
                    ComboBox {
                        id: filter
                        objectName: "shop-filter-category-" + (root.desk ? root.desk.categoryFilter : 0)
                        width: (parent.width - 8) * 2 / 5
                        model: root.desk ? Array.from(root.desk.filterCategories, c => c.label) : []
                        currentIndex: root.desk ? root.indexOf(root.desk.filterCategories) : 0
                        onActivated: index => root.desk.chooseCategoryFilter(root.desk.filterCategories[index].value)
                    }
                }
                Button {
                    objectName: "shopSelectProducts"
                    anchors.right: parent.right
                    flat: true
                    enabled: root.desk !== null && !root.desk.running
                    text: "☑ " + (root.desk && root.desk.selecting ? L10n.pick("退出多选", "Done selecting")
                                                                   : L10n.pick("多选", "Select products"))
                    onClicked: root.desk.toggleSelecting()
                }
                Text {
                    objectName: "shopProductsEmpty"
                    visible: text.length > 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.desk && root.desk.productsEmptyText.length > 0 ? "📦 " + root.desk.productsEmptyText : ""
                    color: QelTheme.tokens.inkSecondary
                }
                Repeater {
                    model: root.desk ? root.desk.productRows : []
                    QelCard {
                        id: card
                        required property int index
                        required property shopDeskProductValue modelData
                        objectName: "shop-product-" + modelData.id
                        width: listColumn.width
                        height: 88
                        radius: 16
                        tappable: root.desk !== null && !root.desk.running
                        onTapped: root.desk.tapProduct(index)
                        Row {
                            x: 12
                            y: 12
                            spacing: 10
                            CheckBox {
                                visible: root.desk !== null && root.desk.selecting
                                anchors.verticalCenter: parent.verticalCenter
                                checked: card.modelData.selected
                                enabled: !root.desk.running
                                onToggled: { root.desk.tapProduct(card.index); checked = Qt.binding(() => card.modelData.selected) }
                            }
                            ShopImagePreview {
                                width: 64
                                height: 64
                                source: card.modelData.cover
                            }
                            Column {
                                width: card.width - 64 - 34 - (actions.visible ? actions.width + 10 : 0)
                                       - (root.desk && root.desk.selecting ? 50 : 0)
                                spacing: 2
                                Text {
                                    width: parent.width
                                    text: card.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.weight: Font.Bold
                                    color: QelTheme.tokens.ink
                                }
                                Text {
                                    text: card.modelData.priceLine
                                    textFormat: Text.PlainText
                                    font.weight: Font.Bold
                                    color: QelTheme.tokens.accent
                                }
                                Text {
                                    objectName: "shop-stock-" + card.modelData.id
                                    text: card.modelData.stockLine
                                    color: card.modelData.low ? QelTheme.tokens.danger : QelTheme.tokens.inkSecondary
                                    TapHandler { onTapped: root.desk.quickStock(card.index) }
                                }
                            }
                            Row {
                                id: actions
                                visible: root.desk !== null && !root.desk.selecting
                                anchors.verticalCenter: parent.verticalCenter
                                Switch {
                                    objectName: "shop-product-status-" + card.modelData.id
                                    checked: card.modelData.onSale
                                    enabled: !root.desk.running
                                    onToggled: { root.desk.switchProduct(card.index, checked); checked = Qt.binding(() => card.modelData.onSale) }
                                    ToolTip.visible: hovered
                                    ToolTip.text: card.modelData.onSale ? L10n.pick("下架", "Take off sale") : L10n.pick("上架", "Put on sale")
                                }
                                ToolButton {
                                    objectName: "shop-product-edit-" + card.modelData.id
                                    text: "✎"
                                    enabled: !root.desk.running
                                    ToolTip.visible: hovered
                                    ToolTip.text: L10n.pick("编辑商品", "Edit product")
                                    onClicked: root.desk.editProduct(card.index)
                                }
                            }
                        }
                    }
                }
                QelCard {
                    width: parent.width
                    height: bar.implicitHeight + 16
                    ShopCategoriesBar {
                        id: bar
                        x: 8
                        y: 8
                        width: parent.width - 16
                        state: root.desk ? root.desk.categoriesBar : null
                    }
                }
                Item { width: 1; height: 88 }
            }
        }
    }

    Rectangle {
        visible: root.wide
        x: 380
        y: listPane.y
        width: 1
        height: listPane.height
        color: QelTheme.tokens.hairline
    }

    Flickable {
        id: editorPane
        objectName: "shopProductEditor"
        visible: root.showEditor
        x: root.wide ? 381 : 0
        y: listPane.y
        width: root.width - x
        height: root.height - y
        contentHeight: editor.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ShopProductEditor {
            id: editor
            x: 12
            y: 12
            width: Math.min(560, editorPane.width - 24)
            desk: root.desk
        }
    }
}
