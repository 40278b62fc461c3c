pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.MyCard

// What a scanned personal card opens: the owner's person page takes this page's place; one's
// own card and a failed lookup stay here.
Page {
    id: page
    objectName: "cardLookupPage"
    property string code

    CardLookupPageState {
        id: pageState
        code: page.code
        onFinished: Views.popPage()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("二维码名片", "QR card")
        canGoBack: true
        onBack: Views.popPage()
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.loading
    }
    EmptyState {
        objectName: "cardLookupFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !pageState.loading && !pageState.failure.isNull
        icon: "▦"
        title: Views.failureText(pageState.failure)
        TonalButton {
            objectName: "cardLookupRetry"
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.retry()
        }
    }
    EmptyState {
        objectName: "cardLookupOwn"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !pageState.loading && pageState.ownCard
        icon: "▦"
        title: L10n.pick("这是你自己的二维码", "This is your own QR code")
        TonalButton {
            objectName: "cardLookupMyCard"
            text: L10n.pick("我的二维码", "My QR code")
            onClicked: pageState.openMyCard()
        }
    }
}
