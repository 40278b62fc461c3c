pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// "发红包": the kind (groups only), count or member, amount, greeting and currency, the total,
// and "塞钱进红包". Pops with true once a packet went out.
Page {
    id: page
    objectName: "sendPacketPage"
    property real roomId
    property bool group: false
    property real memberCount
    SendPacketPageState {
        id: pageState
        roomId: page.roomId
        group: page.group
        memberCount: page.memberCount
        onSent: Views.popPage(true)
        onFocusReleased: page.forceActiveFocus()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("发红包", "Send red packet")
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
        objectName: "sendPacketClosed"
        visible: pageState.face.kind === AsyncFace.Empty
        anchors.fill: parent
        icon: "🎁"
        title: L10n.pick("暂时不能发红包", "Red packets are not available right now")
    }

    ScrollColumn {
        objectName: "sendPacketForm"
        visible: pageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        Column {
            visible: pageState.group
            width: parent ? parent.width : 0
            spacing: 6
            QelPillBar {
                objectName: "sendPacketKinds"
                width: Math.min(naturalWidth, parent.width - 32)
                anchors.horizontalCenter: parent.horizontalCenter
                items: pageState.kindPills
                selected: [pageState.kind]
                onToggle: (value) => pageState.setKind(value)
            }
            WalletNote {
                width: parent.width
                centred: true
                text: pageState.kindNote
            }
        }
        Section {
            FieldRow {
                visible: pageState.showsCount
                width: parent ? parent.width : 0
                label: L10n.pick("红包个数", "Packets")
                field: TextField {
                    objectName: "sendPacketCount"
                    text: pageState.count
                    placeholderText: L10n.pick("填写个数", "How many")
                    inputMethodHints: Qt.ImhDigitsOnly
                    horizontalAlignment: TextInput.AlignRight
                    background: null
                    onTextEdited: pageState.count = text
                }
                trailing: Text {
                    visible: L10n.chinese
                    rightPadding: 12
                    verticalAlignment: Text.AlignVCenter
                    text: "个"
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
            }
            ChoiceRow {
                objectName: "sendPacketMember"
                visible: pageState.showsMember
                width: parent ? parent.width : 0
                label: L10n.pick("发给谁", "For")
                value: pageState.memberText
                onTapped: pageState.chooseMember()
            }
            FieldRow {
                width: parent ? parent.width : 0
                label: pageState.amountLabel
                field: TextField {
                    objectName: "sendPacketAmount"
                    text: pageState.amount
                    placeholderText: "0.00"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    horizontalAlignment: TextInput.AlignRight
                    background: null
                    onTextEdited: pageState.amount = text
                }
                trailing: Text {
                    rightPadding: 12
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignRight
                    text: pageState.unit
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
            }
        }
        WalletNote {
            visible: text.length > 0
            width: parent ? parent.width : 0
            text: pageState.memberCountNote
        }
        Section {
            QelTextInput {
                objectName: "sendPacketGreeting"
                inputKey: "sendPacketGreeting"
                width: parent ? parent.width : 0
                hint: pageState.greetingHint
                maxLength: pageState.greetingChars
                hideCounter: true
                text: pageState.greeting
                onEdited: t => pageState.greeting = t
            }
        }
        Section {
            visible: pageState.showsCurrency
            ChoiceRow {
                objectName: "sendPacketCurrency"
                width: parent ? parent.width : 0
                label: L10n.pick("币种", "Currency")
                value: pageState.currencyTitle
                onTapped: pageState.chooseCurrency()
            }
        }
        Text {
            objectName: "sendPacketTotal"
            width: parent ? parent.width : 0
            horizontalAlignment: Text.AlignHCenter
            topPadding: 12
            bottomPadding: 8
            text: pageState.totalText
            textFormat: Text.PlainText
            font.pixelSize: 40
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        QelSubmitButton {
            objectName: "sendPacketSubmit"
            enabled: !pageState.sending
            busy: pageState.busy
            label: L10n.pick("塞钱进红包", "Put money in")
            onPressed: pageState.send()
        }
        WalletNote {
            width: parent ? parent.width : 0
            centred: true
            text: pageState.balanceNote
        }
        WalletNote {
            width: parent ? parent.width : 0
            centred: true
            text: L10n.pick("未领取的红包，将于 24 小时后退回钱包", "Unclaimed money goes back to your wallet after 24 hours")
        }
    }
}
