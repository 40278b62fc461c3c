pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Shop

// The products section's bottom bar: the batch actions while selecting, else "保存商品".
Item {
    id: root
    property ShopDeskState desk: null
    readonly property bool selecting: desk !== null && desk.selecting
    readonly property bool shows: desk !== null && (selecting || desk.wide || desk.editorShown)
    readonly property bool canBatch: desk !== null && desk.selectedCount > 0 && !desk.running

    Button {
        objectName: "shopSaveProduct"
        visible: !root.selecting
        anchors.fill: parent
        highlighted: true
        enabled: root.desk !== null && !root.desk.running
        text: L10n.pick("保存商品", "Save product")
        onClicked: root.desk.saveProduct()
    }
    Row {
        visible: root.selecting
        anchors.fill: parent
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.desk ? L10n.pick("已选 ", "") + root.desk.selectedCount + L10n.pick("", " selected") : ""
            color: QelTheme.tokens.ink
        }
        Button { objectName: "shopBatchOn"; flat: true; enabled: root.canBatch; text: L10n.pick("上架", "On sale"); onClicked: root.desk.batch("on") }
        Button { objectName: "shopBatchOff"; flat: true; enabled: root.canBatch; text: L10n.pick("下架", "Hide"); onClicked: root.desk.batch("off") }
        Button { objectName: "shopBatchDelete"; flat: true; enabled: root.canBatch; text: L10n.pick("删除", "Delete"); onClicked: root.desk.batch("delete") }
    }
}
