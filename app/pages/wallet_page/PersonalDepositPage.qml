pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// The top-up by QR code: the quantity and the method, then the order's QR card, countdown
// and state until it is credited, closed or out of time.
Page {
    id: page
    objectName: "personalDepositPage"
    property string currency: "CNY"
    property real orderId: 0
    property MoneyTone tones: MoneyTone {}

    PersonalDepositPageState {
        id: pageState
        currency: page.currency
        orderId: page.orderId
        qrCard: qrCard
        pageItem: page
        onFocusReleased: page.forceActiveFocus()
    }
    Component.onCompleted: pageState.start()

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            Button {
                objectName: "topupReload"
                visible: !pageState.hasOrder
                enabled: !pageState.busy
                flat: true
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("重试", "Retry")
                onClicked: pageState.reload()
            }
        ]
    }

    LoadingState {
        visible: pageState.face.kind === AsyncFace.Loading
        anchors.fill: parent
    }
    FailureState {
        visible: pageState.face.kind === AsyncFace.Error
        anchors.fill: parent
        failure: pageState.face.failure
        retry: () => pageState.reload()
    }
    EmptyState {
        objectName: "topupUnavailable"
        visible: pageState.face.kind === AsyncFace.Data && pageState.unavailable
        anchors.fill: parent
        icon: "🏦"
        title: L10n.pick("暂无可用收款方式", "No payment methods available")
        message: pageState.unavailableText
        Column {
            spacing: 8
            Button {
                visible: pageState.hasManual
                highlighted: true
                text: L10n.pick("其他转账方式", "Other transfer methods")
                onClicked: pageState.openManual()
            }
            Button {
                text: L10n.pick("重试", "Retry")
                onClicked: pageState.reload()
            }
        }
    }

    Flickable {
        id: scroll
        visible: pageState.face.kind === AsyncFace.Data && !pageState.unavailable
        anchors.fill: parent
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            y: 16
            width: Math.min(520, scroll.width - 32)
            x: (scroll.width - width) / 2
            spacing: 12

            // ---- the form ----
            WalletBlock {
                visible: !pageState.hasOrder
                width: parent.width
                BlockLabel { text: L10n.pick("充值数量", "Top-up quantity") }
                RowLayout {
                    spacing: 8
                    Text {
                        text: "¥"
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.titleMedium.size
                        font.weight: 600
                        color: Design.tones.inkSecondary
                    }
                    PlainDecoration {
                        id: quantity
                        objectName: "topup-quantity"
                        Layout.fillWidth: true
                        hint: "0.00"
                        font.pixelSize: 30
                        font.weight: 700
                        focus: !pageState.hasOrder
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: pageState.quantity
                        onTextEdited: {
                            const filtered = Views.amountInput(text)
                            if (filtered !== text)
                                text = filtered
                            pageState.quantity = text
                        }
                        onAccepted: pageState.next()
                    }
                    Text {
                        text: pageState.currencyTitle
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: Design.tones.inkSecondary
                    }
                }
                Rectangle { height: 1; color: QelTheme.tokens.hairline }
                BlockLabel { text: L10n.pick("1 元 = 1 ", "¥1 = 1 ") + pageState.currencyTitle }
                QelPillBar {
                    objectName: "topupPills"
                    items: [{ label: "10", value: 10 }, { label: "50", value: 50 },
                            { label: "100", value: 100 }, { label: "200", value: 200 }]
                    selected: pageState.selectedPill > 0 ? [pageState.selectedPill] : []
                    onToggle: value => pageState.choosePill(value)
                }
            }
            SectionLabel {
                visible: !pageState.hasOrder
                text: L10n.pick("付款方式", "Payment method")
            }
            Section {
                visible: !pageState.hasOrder
                width: parent.width
                Repeater {
                    model: pageState.methods
                    delegate: ListItem {
                        id: method
                        required property var modelData
                        required property int index
                        objectName: "topupMethod" + index
                        width: parent ? parent.width : 0
                        hasLeading: true
                        QelListRow {
                            title: method.modelData.title
                            subtitle: method.modelData.subtitle
                            tappable: method.modelData.enabled
                            enabled: method.modelData.enabled
                            onTapped: pageState.selectMethod(method.modelData.id)
                            leading: QelIconBadge { icon: method.modelData.wechat ? "💬" : "👛"; size: 36 }
                            trailing: QelIcon {
                                glyph: method.modelData.selected ? QelIcon.CheckCircle : QelIcon.None
                                size: 22
                                color: method.modelData.selected ? QelTheme.scheme.primary : Design.tones.inkTertiary
                                Rectangle {
                                    visible: !method.modelData.selected
                                    anchors.fill: parent
                                    radius: width / 2
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: Design.tones.inkTertiary
                                }
                            }
                        }
                    }
                }
            }
            QelSubmitButton {
                objectName: "topup-next"
                visible: !pageState.hasOrder
                width: parent.width
                enabled: !pageState.busy && pageState.canProceed
                busy: pageState.busy
                label: pageState.busy ? L10n.pick("正在创建…", "Creating…") : L10n.pick("下一步", "Next")
                onPressed: pageState.next()
            }
            WalletNote {
                visible: !pageState.hasOrder
                width: parent.width
                centred: true
                text: L10n.pick("每个账号同时只能有一笔进行中的充值。下一步按现有订单分配小额减免，到账数量不变；请按订单显示的准确金额付款。",
                                "One top-up at a time. The next step may apply a small discount without reducing your credit. Pay the exact amount shown.")
            }
            Button {
                visible: !pageState.hasOrder && pageState.hasManual
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: L10n.pick("其他转账方式", "Other transfer methods")
                onClicked: pageState.openManual()
            }

            // ---- the order ----
            Text {
                objectName: "topupState"
                visible: pageState.hasOrder
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pageState.stateLine
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: page.tones.of(pageState.stateTone)
            }
            Repeater {
                model: pageState.hasOrder ? pageState.successLines : []
                delegate: Text {
                    required property string modelData
                    width: content.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
            }
            Item {
                visible: pageState.hasOrder && pageState.active && pageState.qrState === 1
                width: parent.width
                height: 280
                LoadingState { anchors.fill: parent }
            }
            Column {
                visible: pageState.hasOrder && pageState.active && pageState.qrState === 3
                width: parent.width
                spacing: 8
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.pick("加载失败", "Couldn't load")
                    textFormat: Text.PlainText
                    color: Design.tones.inkSecondary
                }
                Button {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pick("重试", "Retry")
                    onClicked: pageState.retryQr()
                }
            }
            Text {
                visible: pageState.hasOrder && pageState.active && pageState.qrState === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.pick("收款码暂不可用，请联系平台核对该订单。", "QR unavailable. Contact support about this order.")
                textFormat: Text.PlainText
                color: QelTheme.scheme.error
            }
            // The card keeps fixed colours whatever the theme: it is what gets saved and shared.
            Rectangle {
                id: qrCard
                objectName: "topupQrCard"
                visible: pageState.hasOrder && pageState.active && pageState.qrState === 2
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(340, parent.width)
                height: cardColumn.implicitHeight + 40
                radius: 18
                color: "#ffffff"
                Column {
                    id: cardColumn
                    y: 20
                    x: 20
                    width: parent.width - 40
                    spacing: 8
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: pageState.cardTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#20232c"
                    }
                    Text {
                        objectName: "topupCardAmount"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: pageState.cardAmount
                        textFormat: Text.PlainText
                        font.pixelSize: 36
                        font.weight: 600
                        color: "#20232c"
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: pageState.cardCredit
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#20232c"
                    }
                    Text {
                        visible: pageState.cardSubsidy.length > 0
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: pageState.cardSubsidy
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#20232c"
                    }
                    MoneyPicture {
                        objectName: "topup-qr"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 240
                        height: 240
                        bytes: pageState.qrBytes
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.pick("请支付准确金额，勿重复付款", "Pay the exact amount once")
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#20232c"
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: pageState.cardFooter
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#626875"
                    }
                }
            }
            Row {
                visible: qrCard.visible
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Button {
                    objectName: "topupSave"
                    enabled: !pageState.exporting
                    text: "⤓ " + L10n.pick("保存收款码", "Save QR code")
                    onClicked: pageState.exportQr(false)
                }
                Button {
                    objectName: "topupShare"
                    enabled: !pageState.exporting
                    highlighted: true
                    text: "⇪ " + L10n.pick("分享收款码", "Share QR code")
                    onClicked: pageState.exportQr(true)
                }
            }
            Text {
                objectName: "topupCountdown"
                visible: pageState.hasOrder && pageState.active
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.countdown
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                color: QelTheme.tokens.ink
            }
            Text {
                visible: pageState.hasOrder && pageState.active
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.pick("可以将收款码分享至自己的微信或支付宝，再识别二维码付款。付款后返回此页等待入账，无需上传截图。",
                                "Share the QR image to your own WeChat or Alipay and recognize it to pay. Return here for confirmation; no screenshot upload is needed.")
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            Button {
                objectName: "topupRefresh"
                visible: pageState.hasOrder
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                enabled: !pageState.busy
                text: "⟳ " + L10n.pick("刷新到账状态", "Refresh payment status")
                onClicked: pageState.refreshStatus()
            }
            Button {
                objectName: "topup-close"
                visible: pageState.hasOrder && pageState.canClose
                anchors.horizontalCenter: parent.horizontalCenter
                enabled: !pageState.busy
                text: L10n.pick("关闭这笔充值", "Close this top-up")
                onClicked: pageState.close()
            }
            QelSubmitButton {
                objectName: "topupNew"
                visible: pageState.hasOrder && pageState.canStartNew
                width: parent.width
                enabled: !pageState.busy
                label: L10n.pick("继续充值", "New top-up")
                onPressed: pageState.startNew()
            }
            Text {
                visible: pageState.hasOrder
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.orderLine
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
    }
}
