pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Pages.Shop

// The desk's side menu (also the narrow layout's navigation page); usable while a command runs.
Column {
    id: root
    property ShopDeskState desk: null
    topPadding: 8
    Repeater {
        model: root.desk ? root.desk.menu : []
        ItemDelegate {
            id: row
            required property choiceValue modelData
            objectName: "shop-menu-" + modelData.value
            width: root.width
            height: 44
            highlighted: modelData.selected
            text: modelData.icon + "  " + modelData.label
            onClicked: root.desk.chooseSection(modelData.value)
        }
    }
}
