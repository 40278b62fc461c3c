pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// A top-up by a bank transfer made outside the app: the account paid to, the amount, the
// payer's name and the transfer's screenshot.
Page {
    id: page
    objectName: "manualDepositPage"
    // Made by the top-up page with its accounts.
    property ManualDepositPageState pageState

    // The state comes made; its close request is heard once it is set.
    onPageStateChanged: if (pageState) pageState.closeRequested.connect(() => Views.popPage())

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: page.pageState ? page.pageState.title : ""
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        visible: page.pageState !== null
        WalletNote {
            width: parent ? parent.width : 0
            text: L10n.pick("先向下面的账户转账，再填写金额并上传转账截图，平台核对到账后入账。",
                            "Transfer to the account below, then enter the amount and upload a screenshot. The platform credits it once the money arrives.")
        }
        Section {
            MethodRow {
                objectName: "manualAccount"
                width: parent ? parent.width : 0
                icon: "🏦"
                title: L10n.pick("收款账户", "Pay to")
                value: page.pageState ? page.pageState.accountTitle : ""
                onTapped: page.pageState.chooseAccount()
            }
            WalletInfoRow {
                visible: page.pageState && page.pageState.accountName.length > 0
                width: parent ? parent.width : 0
                label: L10n.pick("收款人", "Payee")
                value: page.pageState ? page.pageState.accountName : ""
                Button {
                    flat: true
                    text: "⧉"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("复制", "Copy")
                    onClicked: page.pageState.copy(page.pageState.accountName)
                }
            }
            WalletInfoRow {
                visible: page.pageState && page.pageState.accountNo.length > 0
                width: parent ? parent.width : 0
                label: L10n.pick("收款账号", "Account")
                value: page.pageState ? page.pageState.accountNo : ""
                Button {
                    objectName: "manualCopyAccount"
                    flat: true
                    text: "⧉"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("复制", "Copy")
                    onClicked: page.pageState.copy(page.pageState.accountNo)
                }
            }
            WalletInfoRow {
                visible: page.pageState && page.pageState.bank.length > 0
                width: parent ? parent.width : 0
                label: L10n.pick("开户行", "Bank")
                value: page.pageState ? page.pageState.bank : ""
            }
            WalletInfoRow {
                visible: page.pageState && page.pageState.remark.length > 0
                width: parent ? parent.width : 0
                label: L10n.pick("说明", "Note")
                value: page.pageState ? page.pageState.remark : ""
            }
            Item {
                visible: page.pageState && page.pageState.qr.length > 0
                width: parent ? parent.width : 0
                height: visible ? signed.implicitHeight + 16 : 0
                SignedImage {
                    id: signed
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: implicitWidth
                    height: implicitHeight
                    reference: parent.visible && page.pageState ? page.pageState.qr : ""
                }
            }
        }
        WalletBlock {
            BlockLabel { text: L10n.pick("转账金额", "Amount transferred") }
            AmountField {
                objectName: "manualAmount"
                currency: page.pageState ? page.pageState.currencyCode : "CNY"
                onEdited: t => page.pageState.amount = t
            }
            Text {
                visible: page.pageState && page.pageState.limit.length > 0
                text: page.pageState ? page.pageState.limit : ""
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
        Section {
            QelTextInput {
                objectName: "manualPayer"
                inputKey: "manualPayer"
                width: parent ? parent.width : 0
                label: L10n.pick("付款人", "Payer")
                hint: L10n.pick("选填，转账账户的户名", "Optional, the sending account's name")
                maxLength: 50
                hideCounter: true
                onEdited: t => page.pageState.payer = t
            }
            Column {
                width: parent ? parent.width : 0
                padding: 16
                spacing: 8
                Text {
                    text: L10n.pick("转账截图", "Transfer screenshot")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.tokens.ink
                }
                UploadField {
                    id: proof
                    objectName: "manualProof"
                    width: parent.width - 32
                    purpose: "deposit"
                    maxFiles: 1
                    imagesOnly: true
                    label: L10n.pick("上传截图", "Add screenshot")
                    Component.onCompleted: if (page.pageState) page.pageState.attachUploads(proof.fieldState)
                }
            }
        }
        WalletNote {
            width: parent ? parent.width : 0
            text: L10n.pick("请按实际转账金额填写，平台按到账金额入账。充值的金额可以用来发布任务，不能提现。",
                            "Enter the amount you actually transferred; the platform credits what arrives. Topped-up money can be spent on tasks but not withdrawn.")
        }
        QelSubmitButton {
            objectName: "manualSubmit"
            enabled: page.pageState && !page.pageState.busy
            busy: page.pageState ? page.pageState.busy : false
            label: L10n.pick("提交充值申请", "Send top-up")
            onPressed: page.pageState.submit()
        }
    }
}
