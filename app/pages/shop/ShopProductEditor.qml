pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// The product editor: basic information, price and stock, the cover, the category.
Column {
    id: root
    property ShopDeskState desk: null
    readonly property bool idle: desk !== null && !desk.running
    spacing: 12

    function indexOf(list) {
        for (let i = 0; i < list.length; ++i)
            if (list[i].selected)
                return i
        return 0
    }

    Text { text: L10n.pick("基本信息", "Basic information"); font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
    QelTextInput {
        inputKey: "shopProductTitle"
        width: root.width
        hint: L10n.pick("商品名称", "Product")
        text: root.desk ? root.desk.productTitle : ""
        onEdited: text => root.desk.productTitle = text
    }
    CheckBox {
        objectName: "shopProductIsSet"
        text: L10n.pick("这是套餐", "This is a set")
        enabled: root.idle
        checked: root.desk !== null && root.desk.isSet
        onToggled: { root.desk.isSet = checked; checked = Qt.binding(() => root.desk !== null && root.desk.isSet) }
    }
    QelTextInput {
        inputKey: "shopProductIncludes"
        visible: root.desk !== null && root.desk.isSet
        width: root.width
        hint: L10n.pick("套餐内容", "Set contents")
        text: root.desk ? root.desk.productIncludes : ""
        onEdited: text => root.desk.productIncludes = text
    }
    Text { text: L10n.pick("价格库存", "Pricing and stock"); font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
    Row {
        width: root.width
        spacing: 8
        QelTextInput {
            inputKey: "shopProductPrice"
            width: (root.width - 8) / 2
            hint: L10n.pick("单价", "Price")
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: root.desk ? root.desk.productPrice : ""
            onEdited: text => root.desk.productPrice = text
        }
        QelTextInput {
            inputKey: "shopProductStock"
            width: (root.width - 8) / 2
            hint: L10n.pick("库存", "Stock")
            inputMethodHints: Qt.ImhDigitsOnly
            text: root.desk ? root.desk.productStock : ""
            onEdited: text => root.desk.productStock = text
        }
    }
    QelTextInput {
        inputKey: "shopProductOriginal"
        visible: root.desk !== null && root.desk.isSet
        width: root.width
        hint: L10n.pick("套餐原价", "Original price")
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        text: root.desk ? root.desk.productOriginal : ""
        onEdited: text => root.desk.productOriginal = text
    }
    QelCard {
        id: imageGroup
        width: root.width
        height: imageColumn.implicitHeight + 16
        property bool expanded: false
        Column {
            id: imageColumn
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 8
            Row {
                spacing: 10
                ShopImagePreview {
                    width: 40
                    height: 40
                    source: root.desk ? root.desk.coverSource : ""
                }
                Button {
                    objectName: "shopProductImageGroup"
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    text: (imageGroup.expanded ? "▾ " : "▸ ") + L10n.pick("图片", "Image")
                    onClicked: imageGroup.expanded = !imageGroup.expanded
                }
            }
            Row {
                visible: imageGroup.expanded
                spacing: 12
                Item {
                    width: 112
                    height: 112
                    ShopImagePreview {
                        anchors.fill: parent
                        source: root.desk ? root.desk.coverSource : ""
                    }
                    QelSpinner {
                        anchors.centerIn: parent
                        size: 28
                        visible: root.desk !== null && root.desk.uploading
                    }
                }
                Column {
                    width: imageColumn.width - 124
                    spacing: 6
                    Text { text: L10n.pick("封面", "Cover"); font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.pick("JPG、PNG 或 WebP，最长边会自动缩小，不超过 2 MB。",
                                        "JPG, PNG or WebP. The long side is reduced, and the file stays under 2 MB.")
                        color: QelTheme.tokens.inkSecondary
                        font.pixelSize: QelTheme.text.bodySmall.size
                    }
                    Button {
                        objectName: "shopUploadCover"
                        enabled: root.idle
                        text: root.desk && root.desk.hasCover ? L10n.pick("更换封面", "Replace cover") : L10n.pick("上传封面", "Upload cover")
                        onClicked: root.desk.pickCover()
                    }
                    Button {
                        objectName: "shopRemoveCover"
                        visible: root.desk !== null && root.desk.hasCover
                        enabled: root.idle
                        flat: true
                        text: L10n.pick("去掉封面", "Remove cover")
                        onClicked: root.desk.removeCover()
                    }
                }
            }
        }
    }
    ComboBox {
        objectName: "product-category-" + (root.desk ? root.desk.productCategory : 0)
        width: root.width
        enabled: root.idle
        model: root.desk ? Array.from(root.desk.editorCategories, c => c.label) : []
        currentIndex: root.desk ? root.indexOf(root.desk.editorCategories) : 0
        onActivated: index => root.desk.chooseProductCategory(root.desk.editorCategories[index].value)
    }
    Button {
        objectName: "shopProductAsNew"
        visible: root.desk !== null && root.desk.productId.length > 0
        enabled: root.idle
        flat: true
        text: L10n.pick("改为新建", "New product")
        onClicked: root.desk.newProduct()
    }
}
