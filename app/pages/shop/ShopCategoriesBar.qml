pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// "管理分类": collapsed at first; one row per category with rename, sort and delete, then
// Add category. Every button waits while the desk runs a command.
Column {
    id: bar
    objectName: "shopCategoriesBar"
    property ShopCategoriesBarState state: null
    property bool expanded: false
    spacing: 4

    Button {
        objectName: "shopCategoriesToggle"
        flat: true
        text: (bar.expanded ? "▾ " : "▸ ") + L10n.pick("管理分类", "Manage categories")
        onClicked: bar.expanded = !bar.expanded
    }
    Repeater {
        model: bar.expanded && bar.state ? bar.state.rows : []
        Row {
            id: row
            required property choiceValue modelData
            width: bar.width
            spacing: 4
            Text {
                width: row.width - 3 * 44
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: QelTheme.tokens.ink
            }
            ToolButton {
                objectName: "shopCategoryRename" + row.modelData.value
                enabled: row.modelData.enabled
                text: "✎"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("重命名", "Rename")
                onClicked: bar.state.rename(row.modelData.value)
            }
            ToolButton {
                objectName: "shopCategorySort" + row.modelData.value
                enabled: row.modelData.enabled
                text: "⇅"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("排序", "Sort")
                onClicked: bar.state.sort(row.modelData.value)
            }
            ToolButton {
                objectName: "shopCategoryDelete" + row.modelData.value
                enabled: row.modelData.enabled
                text: "🗑"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("删除分类", "Delete category")
                onClicked: bar.state.remove(row.modelData.value)
            }
        }
    }
    Button {
        objectName: "shopCategoryAdd"
        visible: bar.expanded
        enabled: bar.state !== null && !bar.state.busy
        flat: true
        text: L10n.pick("添加分类", "Add category")
        onClicked: bar.state.add()
    }
}
