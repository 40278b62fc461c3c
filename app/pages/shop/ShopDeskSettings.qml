pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// "店铺设置": the logo, name, state and open switch; the rows of the shop's texts, each edited
// in a prompt; fulfilment modes; more settings. Nothing is sent before "保存店铺".
Column {
    id: root
    property ShopDeskState desk: null
    spacing: 12

    component SettingsRow: ItemDelegate {
        id: row
        required property choiceValue modelData
        objectName: "shop-row-" + modelData.value
        width: root.width
        height: 44
        enabled: modelData.enabled
        contentItem: Item {
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.label
                color: QelTheme.tokens.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                width: Math.min(implicitWidth, parent.width * 0.6)
                horizontalAlignment: Text.AlignRight
                text: row.modelData.detail + "  ›"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: QelTheme.tokens.inkSecondary
            }
        }
        onClicked: root.desk.editRow(modelData.value)
    }

    // 1. Header
    QelCard {
        width: root.width
        height: 88
        Item {
            id: logo
            objectName: "shop-logo"
            x: 12
            y: 12
            width: 64
            height: 64
            enabled: root.desk && !root.desk.running
            ShopImagePreview {
                anchors.fill: parent
                source: root.desk ? root.desk.logoSource : ""
            }
            Rectangle {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 20
                height: 20
                radius: 10
                color: QelTheme.tokens.accent
                Text { anchors.centerIn: parent; text: "📷"; font.pixelSize: 10 }
            }
            QelSpinner {
                anchors.centerIn: parent
                size: 20
                visible: root.desk !== null && root.desk.uploading
            }
            HoverHandler { id: logoHover }
            ToolTip.visible: logoHover.hovered
            ToolTip.text: L10n.pick("店铺标志", "Shop logo")
            TapHandler { enabled: logo.enabled; onTapped: root.desk.pickLogo() }
        }
        Column {
            x: 88
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 88 - enabledSwitch.width - 24
            spacing: 4
            Text {
                width: parent.width
                text: root.desk ? root.desk.shopName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.weight: Font.Bold
                font.pixelSize: QelTheme.text.titleMedium.size
                color: QelTheme.tokens.ink
            }
            Text {
                objectName: "shopStateLine"
                width: parent.width
                text: root.desk ? root.desk.stateLine : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.desk && root.desk.shopEnabled ? QelTheme.tokens.accent : QelTheme.tokens.inkSecondary
            }
        }
        Switch {
            id: enabledSwitch
            objectName: "shop-enabled"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            checked: root.desk ? root.desk.shopEnabled : false
            enabled: root.desk !== null && root.desk.canSwitchEnabled
            onToggled: { root.desk.shopEnabled = checked; checked = Qt.binding(() => root.desk.shopEnabled) }
            ToolTip.visible: pressed
            ToolTip.timeout: 4000
            ToolTip.text: L10n.pick("维护、暂停或下架后不能新开业。已支付订单仍可配送、确认收货和退款。",
                                    "Maintenance, pause and removal stop new openings. Paid orders can still be delivered, confirmed and refunded.")
        }
    }

    // 2. The shop's texts
    QelCard {
        width: root.width
        height: shopRows.implicitHeight
        Column {
            id: shopRows
            width: parent.width
            Repeater {
                model: root.desk ? root.desk.shopRows : []
                SettingsRow {}
            }
        }
    }

    // 3. Money and fulfilment
    QelCard {
        width: root.width
        height: moneyRows.implicitHeight
        Column {
            id: moneyRows
            width: parent.width
            Repeater {
                model: root.desk ? root.desk.moneyRows : []
                SettingsRow {}
            }
            ItemDelegate {
                id: modesRow
                objectName: "shop-modes"
                width: parent.width
                height: 44
                enabled: root.desk !== null && !root.desk.running
                contentItem: Item {
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.pick("配送方式", "Fulfillment")
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        text: (root.desk ? root.desk.modesText : "") + "  ›"
                        color: QelTheme.tokens.inkSecondary
                    }
                }
                onClicked: modesDialog.openWith(root.desk.delivery, root.desk.inStore)
            }
        }
    }

    // 4. More settings, collapsed at first
    QelCard {
        width: root.width
        height: moreColumn.implicitHeight
        Column {
            id: moreColumn
            width: parent.width
            property bool expanded: false
            ItemDelegate {
                objectName: "shop-more"
                width: parent.width
                height: 44
                text: (moreColumn.expanded ? "▾ " : "▸ ") + L10n.pick("更多设置", "More settings")
                onClicked: moreColumn.expanded = !moreColumn.expanded
            }
            Repeater {
                model: moreColumn.expanded && root.desk ? root.desk.moreRows : []
                SettingsRow {}
            }
            ItemDelegate {
                objectName: "shop-clear-logo"
                visible: moreColumn.expanded && root.desk !== null && root.desk.hasLogo
                width: parent.width
                height: visible ? 44 : 0
                enabled: root.desk !== null && !root.desk.running
                text: "🗑 " + L10n.pick("清除店铺标志", "Clear shop logo")
                onClicked: root.desk.clearLogo()
            }
            Text {
                visible: moreColumn.expanded && text.length > 0
                x: 12
                width: parent.width - 24
                bottomPadding: 12
                text: root.desk ? root.desk.availabilityMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QelTheme.tokens.inkSecondary
            }
        }
    }

    Dialog {
        id: modesDialog
        objectName: "shopModesDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: L10n.pick("配送方式", "Fulfillment")
        property bool delivery: true
        property bool inStore: false
        function openWith(d, i) { delivery = d; inStore = i; open() }
        Column {
            spacing: 4
            CheckBox {
                objectName: "shopModeDelivery"
                text: L10n.pick("送货上门", "Delivery")
                checked: modesDialog.delivery
                onToggled: modesDialog.delivery = checked
            }
            CheckBox {
                objectName: "shopModeInStore"
                text: L10n.pick("到店消费", "In store")
                checked: modesDialog.inStore
                onToggled: modesDialog.inStore = checked
            }
            Text {
                visible: !modesDialog.delivery && !modesDialog.inStore
                text: L10n.pick("请至少选择送货上门或到店消费", "Choose delivery or in-store")
                color: QelTheme.tokens.danger
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 12
            Button {
                objectName: "shopModesConfirm"
                text: L10n.pick("确定", "Confirm")
                enabled: modesDialog.delivery || modesDialog.inStore
                onClicked: modesDialog.accept()
            }
            Button {
                flat: true
                text: L10n.pick("取消", "Cancel")
                onClicked: modesDialog.reject()
            }
        }
        onAccepted: root.desk.applyModes(delivery, inStore)
    }
}
