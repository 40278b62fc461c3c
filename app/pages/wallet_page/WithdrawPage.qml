pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// The withdrawal form: consent first (on every opening), then the method, the payee, the
// amount and the pay password.
Page {
    id: page
    objectName: "withdrawPage"
    property string currencyCode
    WithdrawPageState {
        id: pageState
        currencyCode: page.currencyCode
        onCloseRequested: Views.popPage()
        onFocusReleased: page.forceActiveFocus()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
    }

    LoadingState {
        visible: pageState.face.kind === AsyncFace.Loading
        anchors.fill: parent
    }
    FailureState {
        visible: pageState.face.kind === AsyncFace.Error
        anchors.fill: parent
        failure: pageState.face.failure
        retry: () => pageState.retry()
    }
    EmptyState {
        objectName: "withdrawClosed"
        visible: pageState.face.kind === AsyncFace.Empty
        anchors.fill: parent
        icon: "🏦"
        title: L10n.pick("暂未开放提现", "Withdrawals aren't open yet")
        message: pageState.emptyText
    }

    // The consent card's texts are Chinese in both languages.
    ScrollColumn {
        objectName: "withdrawConsent"
        visible: pageState.face.kind === AsyncFace.Data && !pageState.consent
        anchors.fill: parent
        sideMargin: 20
        QelCard {
            padding: 16
            Column {
                width: parent ? parent.width : 0
                spacing: 12
                Text {
                    width: parent.width
                    text: "提现信息处理说明"
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.titleMedium.size
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                    text: "收款姓名、银行卡／支付账号及提现记录属于敏感个人信息。霁川市栖木软件开发有限公司为核验收款身份、执行你申请的提现、防止冒用和处理争议而接收，仅向有权限的结算人员及实际执行转账的支付机构提供必要资料。收款机构以你选择的提现方式为准；记录按履约及适用法定期限保存。拒绝后可继续查看钱包及使用其他功能。可在设置→隐私中心联系我们。"
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.tokens.ink
                }
                QelSubmitButton {
                    objectName: "withdrawAgree"
                    width: parent.width
                    label: "单独同意处理提现信息，继续"
                    onPressed: pageState.agree()
                }
                Button {
                    flat: true
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "暂不提现，返回"
                    onClicked: Views.popPage()
                }
            }
        }
    }

    ScrollColumn {
        objectName: "withdrawForm"
        visible: pageState.face.kind === AsyncFace.Data && pageState.consent
        anchors.fill: parent
        Section {
            MethodRow {
                objectName: "withdrawMethod"
                width: parent ? parent.width : 0
                icon: "💳"
                title: L10n.pick("提现方式", "Method")
                value: pageState.methodTitle
                onTapped: pageState.chooseMethod()
            }
            QelTextInput {
                objectName: "withdrawPayee"
                inputKey: "withdrawPayee"
                width: parent ? parent.width : 0
                label: L10n.pick("收款人", "Payee")
                hint: L10n.pick("与实名认证的姓名一致", "Same as your verified name")
                maxLength: 100
                hideCounter: true
                text: pageState.payee
                onEdited: t => pageState.payee = t
            }
            QelTextInput {
                objectName: "withdrawAccount"
                inputKey: "withdrawAccount"
                width: parent ? parent.width : 0
                label: L10n.pick("收款账号", "Payee account")
                hint: L10n.pick("银行卡号或收款账号", "Card or account number")
                maxLength: 255
                hideCounter: true
                autocorrect: false
                enableSuggestions: false
                onEdited: t => pageState.payeeAccount = t
            }
            QelTextInput {
                objectName: "withdrawBranch"
                inputKey: "withdrawBranch"
                width: parent ? parent.width : 0
                label: L10n.pick("开户行", "Bank")
                hint: L10n.pick("选填", "Optional")
                maxLength: 150
                hideCounter: true
                onEdited: t => pageState.branch = t
            }
        }
        WalletBlock {
            BlockLabel { text: L10n.pick("提现金额", "Amount") }
            AmountField {
                id: amountField
                objectName: "withdrawAmount"
                currency: page.currencyCode
                text: pageState.amount
                onEdited: t => pageState.amount = t
            }
            RowLayout {
                Text {
                    Layout.fillWidth: true
                    text: pageState.withdrawableText
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: Design.tones.inkSecondary
                }
                Button {
                    objectName: "withdrawAll"
                    flat: true
                    text: L10n.pick("全部提现", "Withdraw all")
                    onClicked: pageState.withdrawAll()
                }
            }
            Text {
                wrapMode: Text.Wrap
                text: pageState.termsText
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
        QelSubmitButton {
            objectName: "withdrawSubmit"
            enabled: !pageState.busy
            busy: pageState.busy
            label: L10n.pick("提现", "Withdraw")
            onPressed: pageState.withdraw()
        }
    }
}
