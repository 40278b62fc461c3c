pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.AccountSecurity

// "Security activity": the account's recent security events, older pages on request.
Page {
    id: page
    objectName: "securityEventsPage"

    SecurityEventsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("安全记录", "Security activity")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        sideMargin: 0
        spacing: 0
        Section {
            visible: eventRows.count > 0
            height: visible ? implicitHeight : 0
            Repeater {
                id: eventRows
                model: pageState.events
                ListItem {
                    id: eventRow
                    required property string eventTitle
                    required property string eventTime
                    width: parent ? parent.width : 0
                    QelListRow {
                        objectName: "securityEvent"
                        title: eventRow.eventTitle
                        subtitle: eventRow.eventTime
                        leading: IconDisc { icon: "⛨"; size: 36 }
                    }
                }
            }
        }
        ListItem {
            visible: pageState.failed
            height: visible ? implicitHeight : 0
            QelListRow {
                objectName: "eventsError"
                title: pageState.failed ? Views.failureText(pageState.failure) : ""
                tappable: true
                onTapped: pageState.load()
                trailing: Text { text: "↻"; font.pixelSize: 20; color: QelInk.secondary }
            }
        }
        LoadingState {
            visible: pageState.busy
            height: visible ? implicitHeight : 0
        }
        Text {
            objectName: "eventsEmpty"
            visible: pageState.showsEmpty
            height: visible ? implicitHeight + 32 : 0
            topPadding: 16
            horizontalAlignment: Text.AlignHCenter
            text: L10n.pick("暂无近期安全记录", "No recent security activity")
            textFormat: Text.PlainText
            color: QelInk.secondary
        }
        Button {
            objectName: "eventsMore"
            visible: pageState.showsMore
            flat: true
            text: L10n.pick("加载更多", "Load more")
            onClicked: pageState.load()
        }
    }
}
