pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Shop

// "到店核销": the order of a scanned redeem code and its confirmation.
Page {
    id: page
    objectName: "shopRedeemPage"
    property string code

    ShopRedeemPageState {
        id: pageState
        code: page.code
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("到店核销", "Redeem")
        canGoBack: true
        onBack: Views.popPage()
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.loading
    }
    ScrollColumn {
        anchors.fill: parent
        visible: !pageState.loading
        spacing: 10
        Text {
            objectName: "shopRedeemError"
            visible: pageState.errorText.length > 0
            text: pageState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QelTheme.tokens.danger
        }
        Text {
            visible: pageState.hasInfo
            text: pageState.heading
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Repeater {
            model: pageState.hasInfo ? pageState.lines : []
            Text {
                required property string modelData
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
        }
        Text {
            objectName: "shopRedeemState"
            visible: pageState.hasInfo
            text: pageState.completed ? L10n.pick("已经核销", "Already redeemed")
                                      : L10n.pick("确认后这笔到店订单完成，不能再退回优惠券。", "Confirming completes this visit.")
            wrapMode: Text.Wrap
            color: pageState.completed ? QelTheme.scheme.primary : QelTheme.tokens.inkSecondary
        }
        QelSubmitButton {
            objectName: "shopRedeemConfirm"
            visible: pageState.hasInfo && !pageState.completed
            enabled: !pageState.verifying
            busy: pageState.verifying
            label: L10n.pick("确认核销", "Redeem")
            onPressed: pageState.verify()
        }
    }
}
