pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// "支付安全": the pay password's rows (once the wallet overview is known) and a reminder.
Page {
    id: page
    objectName: "paySettingsPage"
    PaySettingsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("支付安全", "Payment security")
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
    ScrollColumn {
        visible: pageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        Section {
            WalletRow {
                objectName: "paySet"
                visible: !pageState.hasPayPassword
                width: parent ? parent.width : 0
                title: L10n.pick("设置支付密码", "Set pay password")
                onTapped: pageState.open(PayPasswordMode.Set)
            }
            WalletRow {
                objectName: "payChange"
                visible: pageState.hasPayPassword
                width: parent ? parent.width : 0
                title: L10n.pick("修改支付密码", "Change pay password")
                onTapped: pageState.open(PayPasswordMode.Change)
            }
            WalletRow {
                objectName: "payReset"
                visible: pageState.hasPayPassword
                width: parent ? parent.width : 0
                title: L10n.pick("忘记支付密码", "Forgot pay password")
                onTapped: pageState.open(PayPasswordMode.Reset)
            }
        }
        WalletNote {
            text: L10n.pick("支付密码用于提现。不要把支付密码告诉任何人，平台不会向你索要。",
                            "The pay password protects withdrawals. Never tell it to anyone; the platform never asks for it.")
        }
    }
}
