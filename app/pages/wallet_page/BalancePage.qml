pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// One currency: balance, withdrawable and held amounts, "充值" and "提现".
Page {
    id: page
    objectName: "balancePage"
    property string currencyCode
    BalancePageState {
        id: pageState
        currencyCode: page.currencyCode
        onRefreshed: refresher.refreshing = false
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            Button {
                objectName: "balanceHistory"
                visible: pageState.face.kind === AsyncFace.Data
                flat: true
                text: L10n.pick("明细", "History")
                onClicked: pageState.openLedger()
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
        retry: () => pageState.refresh()
    }
    QelRefresh {
        id: refresher
        visible: pageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        onRefreshRequested: pageState.refresh()
        Flickable {
            id: scroll
            contentHeight: Math.max(height, body.implicitHeight + 32)
            boundsBehavior: Flickable.DragOverBounds
            PageWidth {
                width: scroll.width
                height: scroll.contentHeight
                Item {
                    width: parent ? parent.width : 0
                    height: scroll.contentHeight
                    Column {
                        id: body
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 16
                        QelCard {
                            width: parent.width
                            padding: 24
                            Column {
                                width: parent ? parent.width : 0
                                spacing: 10
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 64; height: 64; radius: 32
                                    color: Qt.alpha(Design.currencyTint(page.currencyCode), 0.12)
                                    Text {
                                        anchors.centerIn: parent
                                        text: pageState.icon
                                        textFormat: Text.PlainText
                                        font.pixelSize: 34
                                        color: Design.currencyTint(page.currencyCode)
                                    }
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: pageState.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: QelTheme.text.bodyLarge.size
                                    color: QelTheme.tokens.ink
                                }
                                Text {
                                    objectName: "balanceAmount"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: pageState.balance
                                    textFormat: Text.PlainText
                                    font.pixelSize: 40
                                    font.weight: Font.Bold
                                    lineHeight: 1.1
                                    color: QelTheme.tokens.ink
                                }
                                Text {
                                    objectName: "balanceLine"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    text: pageState.line
                                    textFormat: Text.PlainText
                                    font.pixelSize: QelTheme.text.bodyMedium.size
                                    color: Design.tones.inkSecondary
                                }
                            }
                        }
                    }
                    Column {
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 24
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width
                        spacing: 12
                        Button {
                            objectName: "balanceTopUp"
                            visible: pageState.canDeposit
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 200; height: 48
                            highlighted: true
                            text: L10n.pick("充值", "Top up")
                            onClicked: pageState.deposit()
                        }
                        TonalButton {
                            objectName: "balanceWithdraw"
                            visible: pageState.canWithdraw
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 200; height: 48
                            enabled: !pageState.withdrawing
                            text: L10n.pick("提现", "Withdraw")
                            onClicked: pageState.withdraw()
                        }
                        WalletNote {
                            width: parent.width
                            centred: true
                            text: pageState.note
                        }
                    }
                }
            }
        }
    }
}
