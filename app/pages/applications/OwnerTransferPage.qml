pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "更换所有者": what a scanned change-of-owner code means for this user, and its confirmation.
// Pushed by the scan page with the ticket its code waits under.
Page {
    id: page
    objectName: "ownerTransferPage"
    property string ticket

    OwnerTransferPageState {
        id: pageState
        ticket: page.ticket
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("更换所有者", "Transfer ownership")
        canGoBack: true
        onBack: Views.popPage()
    }

    Column {
        anchors.fill: parent
        QelProgress {
            visible: pageState.busy
            width: parent.width
            barHeight: 3
        }
        PageWidth {
            width: parent.width
            height: parent.height
            Column {
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 0
                Text {
                    objectName: "transferMessage"
                    width: parent.width
                    text: pageState.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
                Item { width: 1; height: pageState.errorText.length > 0 ? 12 : 0 }
                Text {
                    objectName: "transferPageError"
                    visible: pageState.errorText.length > 0
                    width: parent.width
                    text: pageState.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.scheme.error
                }
                Item { width: 1; height: 20 }
                Button {
                    objectName: "transferConfirm"
                    visible: pageState.buttonLabel.length > 0
                    highlighted: true
                    enabled: !pageState.busy
                    text: pageState.buttonLabel
                    onClicked: pageState.confirm()
                }
                Button {
                    objectName: "transferRetry"
                    visible: pageState.retryVisible
                    flat: true
                    enabled: !pageState.busy
                    text: L10n.pick("重试", "Retry")
                    onClicked: pageState.load()
                }
            }
        }
    }
}
