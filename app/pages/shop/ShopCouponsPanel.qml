pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Shop

// "优惠券": the shop's coupons with their switches, and a new fixed-amount coupon.
Column {
    id: root
    property ShopDeskState desk: null
    spacing: 10
    Text {
        text: L10n.pick("优惠券", "Coupons")
        font.weight: Font.DemiBold
        font.pixelSize: QelTheme.text.titleMedium.size
        color: QelTheme.tokens.ink
    }
    Text {
        visible: root.desk === null || root.desk.couponRows.length === 0
        text: L10n.pick("还没有优惠券", "No coupons yet")
        color: QelTheme.tokens.inkSecondary
    }
    Repeater {
        model: root.desk ? root.desk.couponRows : []
        QelCard {
            id: row
            required property choiceValue modelData
            width: root.width
            height: 64
            Column {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24 - couponSwitch.width
                Text {
                    width: parent.width
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    width: parent.width
                    text: row.modelData.detail
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: QelTheme.tokens.inkSecondary
                }
            }
            Switch {
                id: couponSwitch
                objectName: "shop-coupon-" + row.modelData.value
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: row.modelData.selected
                enabled: row.modelData.enabled
                onToggled: { root.desk.switchCoupon(row.modelData.value, checked); checked = Qt.binding(() => row.modelData.selected) }
            }
        }
    }
    QelTextInput {
        inputKey: "shopCouponTitle"
        width: root.width
        hint: L10n.pick("券名称", "Coupon name")
        text: root.desk ? root.desk.couponTitle : ""
        onEdited: text => root.desk.couponTitle = text
    }
    QelTextInput {
        inputKey: "shopCouponAmount"
        width: root.width
        hint: L10n.pick("减免金额", "Amount off")
        text: root.desk ? root.desk.couponAmount : ""
        onEdited: text => root.desk.couponAmount = text
    }
    Button {
        objectName: "shopCreateCoupon"
        flat: true
        enabled: root.desk !== null && !root.desk.running
        text: L10n.pick("建立优惠券", "Create coupon")
        onClicked: root.desk.createCoupon()
    }
}
