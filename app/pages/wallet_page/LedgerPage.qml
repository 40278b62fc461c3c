pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// Every movement of one currency's balance, newest first, by month.
Page {
    id: page
    objectName: "ledgerPage"
    property string currencyCode
    property string currencyTitle
    LedgerPageState {
        id: pageState
        currencyCode: page.currencyCode
        currencyTitle: page.currencyTitle
        onRefreshed: bills.refreshing = false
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
        retry: () => pageState.more(true)
    }
    EmptyState {
        objectName: "ledgerEmpty"
        visible: pageState.face.kind === AsyncFace.Empty
        anchors.fill: parent
        icon: "🧾"
        title: pageState.emptyText
    }
    Bills {
        id: bills
        visible: pageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        model: pageState.model
        onNearEnd: remaining => pageState.scrolled(remaining)
        onRefreshRequested: pageState.more(true)
    }
}
