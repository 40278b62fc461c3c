pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// "钱包": one row per currency, the records, the identity verification and pay security.
Page {
    id: page
    objectName: "walletPage"
    WalletPageState {
        id: pageState
        onRefreshed: refresher.refreshing = false
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("钱包", "Wallet")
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
        retry: () => pageState.refresh()
    }
    QelRefresh {
        id: refresher
        visible: pageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        onRefreshRequested: pageState.refresh()
        ScrollColumn {
            objectName: "walletScroll"
            boundsBehavior: Flickable.DragOverBounds
            BrandHero {
                width: parent ? parent.width : 0
                Column {
                    width: parent ? parent.width : 0
                    Repeater {
                        model: pageState.currencies
                        delegate: QelPressable {
                            id: currencyRow
                            required property var modelData
                            objectName: "walletCurrency_" + modelData.code
                            tappable: true
                            width: parent ? parent.width : 0
                            height: 72
                            onTapped: pageState.openBalance(currencyRow.modelData.code)
                            Item {
                                width: currencyRow.width
                                height: currencyRow.height
                                Row {
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: 16
                                    spacing: 12
                                    IconDisc {
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: currencyRow.modelData.icon
                                        size: 44
                                        color: Design.currencyTint(currencyRow.modelData.code)
                                    }
                                    Column {
                                        anchors.verticalCenter: parent.verticalCenter
                                        Text {
                                            text: currencyRow.modelData.title
                                            textFormat: Text.PlainText
                                            font.pixelSize: QelTheme.text.bodyMedium.size
                                            color: QelTheme.scheme.onSurface
                                        }
                                        Text {
                                            text: currencyRow.modelData.balance
                                            textFormat: Text.PlainText
                                            font.pixelSize: QelTheme.text.titleLarge.size
                                            font.weight: Font.ExtraBold
                                            color: QelTheme.scheme.onSurface
                                        }
                                    }
                                }
                                QelIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    anchors.right: parent.right
                                    anchors.rightMargin: 16
                                    glyph: QelIcon.ChevronRight
                                    size: 20
                                    color: QelTheme.scheme.onSurface
                                }
                            }
                        }
                    }
                }
            }
            Section {
                WalletRow {
                    objectName: "walletTopUps"
                    width: parent ? parent.width : 0
                    icon: "↙"
                    title: L10n.pick("充值记录", "Top-ups")
                    onTapped: pageState.openRecords(false)
                }
                WalletRow {
                    objectName: "walletWithdrawals"
                    width: parent ? parent.width : 0
                    icon: "↗"
                    title: L10n.pick("提现记录", "Withdrawals")
                    onTapped: pageState.openRecords(true)
                }
            }
            Section {
                WalletRow {
                    objectName: "walletVerify"
                    width: parent ? parent.width : 0
                    icon: "✔"
                    title: L10n.pick("实名认证", "Identity verification")
                    value: pageState.verifyText
                    onTapped: pageState.openVerify()
                }
                WalletRow {
                    objectName: "walletPaySettings"
                    width: parent ? parent.width : 0
                    icon: "⛨"
                    title: L10n.pick("支付安全", "Payment security")
                    onTapped: pageState.openPaySettings()
                }
            }
            WalletNote {
                width: parent ? parent.width : 0
                text: L10n.pick("雀雀豆用于平台内消费，普通账号不支持雀雀豆提现。人民币收益是否可提现，以账户页面为准。冻结金额属于处理中业务。",
                                "雀雀豆 are for spending on the platform and cannot be withdrawn from ordinary accounts. Check your balance page for CNY withdrawal eligibility. Frozen funds belong to pending transactions.")
            }
        }
    }
}
