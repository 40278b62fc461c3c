pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// "红包详情": the sender, the greeting, what this user got, the summary and one row per
// opened share; pulled down it loads again.
Page {
    id: page
    objectName: "packetDetailPage"
    property PacketDetailPageState pageState
    readonly property color gold: "#FCE3B0"
    readonly property color red: "#E8483B"

    background: Rectangle { color: QelTheme.scheme.surface }
    header: QelAppBar {
        title: L10n.pick("红包详情", "Red packet")
        canGoBack: true
        onBack: Views.popPage()
    }
    readonly property bool reloading: pageState !== null && pageState.reloading
    onReloadingChanged: if (!reloading) refresher.refreshing = false

    QelRefresh {
        id: refresher
        anchors.fill: parent
        onRefreshRequested: if (page.pageState) page.pageState.reload()
        ScrollColumn {
            objectName: "packetDetailScroll"
            boundsBehavior: Flickable.DragOverBounds
            Rectangle {
                width: parent ? parent.width : 0
                height: 56
                color: page.red
                Text {
                    anchors.centerIn: parent
                    text: L10n.pick("红包详情", "Red packet")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.titleMedium.size
                    color: page.gold
                }
            }
            Row {
                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                spacing: 8
                QelAvatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 28
                    name: page.pageState ? page.pageState.senderName : ""
                    seed: page.pageState ? page.pageState.senderId : 0
                    image: page.pageState ? page.pageState.senderAvatar : ""
                }
                Text {
                    objectName: "packetTitleLine"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.pageState ? page.pageState.titleLine : ""
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.titleMedium.size
                    font.weight: Font.Medium
                    color: QelTheme.tokens.ink
                }
                Rectangle {
                    visible: page.pageState !== null && page.pageState.lucky
                    anchors.verticalCenter: parent.verticalCenter
                    width: badge.implicitWidth + 8
                    height: badge.implicitHeight + 2
                    radius: 3
                    color: "#D9A441"
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        text: L10n.pick("拼", "Lucky")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "white"
                    }
                }
            }
            Text {
                width: parent ? parent.width : 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.pageState ? page.pageState.greeting : ""
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            Column {
                visible: page.pageState !== null && page.pageState.mine.length > 0
                width: parent ? parent.width : 0
                spacing: 6
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 4
                    Text {
                        id: mineText
                        objectName: "packetMine"
                        text: page.pageState ? page.pageState.mine : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 44
                        font.weight: Font.DemiBold
                        color: "#C9962B"
                    }
                    Text {
                        anchors.baseline: mineText.baseline
                        text: page.pageState ? page.pageState.unit : ""
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: "#C9962B"
                    }
                }
                Text {
                    objectName: "packetToWallet"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pick("已存入钱包", "Added to your wallet") + " ›"
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.scheme.primary
                    TapHandler { onTapped: if (page.pageState) page.pageState.openWallet() }
                }
            }
            Text {
                objectName: "packetSummary"
                x: 16
                width: parent ? parent.width - 32 : 0
                topPadding: 12
                wrapMode: Text.Wrap
                text: page.pageState ? page.pageState.summary : ""
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
            Repeater {
                model: page.pageState ? page.pageState.claims : []
                delegate: Item {
                    id: claimRow
                    required property var modelData
                    width: parent ? parent.width : 0
                    height: 64
                    QelAvatar {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        size: 40
                        name: claimRow.modelData.name
                        seed: claimRow.modelData.userId
                        image: claimRow.modelData.avatar
                    }
                    Column {
                        x: 68
                        anchors.verticalCenter: parent.verticalCenter
                        width: claimRow.width - 68 - 140
                        Text {
                            width: parent.width
                            text: claimRow.modelData.name
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: QelTheme.text.bodyLarge.size
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            text: claimRow.modelData.time
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: Design.tones.inkTertiary
                        }
                    }
                    Column {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            anchors.right: parent.right
                            text: claimRow.modelData.amount
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodyLarge.size
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            visible: claimRow.modelData.best
                            anchors.right: parent.right
                            text: "🏆 " + L10n.pick("手气最佳", "Luckiest")
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: "#C9962B"
                        }
                    }
                }
            }
            WalletNote {
                visible: page.pageState !== null && page.pageState.senderNote
                width: parent ? parent.width : 0
                centred: true
                text: L10n.pick("未领取的红包，将于 24 小时后退回钱包", "Unclaimed money goes back to your wallet after 24 hours")
            }
        }
    }
}
