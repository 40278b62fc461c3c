pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// The user's top-ups or withdrawals, newest first, by month; a tap opens the record.
Page {
    id: page
    objectName: "recordsPage"
    property bool withdrawals: false
    RecordsPageState {
        id: pageState
        onRefreshed: bills.refreshing = false
        withdrawals: page.withdrawals
        // Made from its file: the sheet's host creates it, outside this file's context.
        onSheetRequested: result => {
            const inner = QelOverlays.showQelSheet(Qt.createComponent("RecordSheet.qml"), { maxWidth: 560, state: pageState })
            inner.done.connect(v => result.finish(v === true))
        }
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
        objectName: "recordsEmpty"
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
        tappable: true
        onNearEnd: remaining => pageState.scrolled(remaining)
        onRowTapped: row => pageState.open(row)
        onRefreshRequested: pageState.more(true)
    }
}
