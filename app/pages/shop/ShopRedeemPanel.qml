pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Shop

// "核销": the code a customer shows, confirmed here.
Column {
    id: root
    property ShopDeskState desk: null
    spacing: 10
    Text {
        width: root.width
        wrapMode: Text.Wrap
        text: L10n.pick("顾客出示核销码后，在这里确认。", "Confirm the code a customer shows you.")
        color: QelTheme.tokens.ink
    }
    QelTextInput {
        inputKey: "shopRedeemCode"
        width: root.width
        hint: L10n.pick("核销码", "Redeem code")
        text: root.desk ? root.desk.redeemCode : ""
        onEdited: text => root.desk.redeemCode = text
    }
    Button {
        objectName: "shopRedeemConfirm"
        flat: true
        enabled: root.desk !== null && !root.desk.running
        text: L10n.pick("确认核销", "Redeem")
        onClicked: root.desk.redeem()
    }
}
