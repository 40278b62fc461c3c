import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Notices

// The service notices newest first; in the wide layout it stands in the chat list's detail
// pane (embedded, without a back button). Not bound: Qt 6.4 makes no bound inline component
// outside its own file, and AsyncView's loader makes the faces.
Page {
    id: page
    objectName: "noticesPage"
    property bool embedded: false

    NoticesPageState { id: pageState }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("服务通知", "Service notices")
        canGoBack: !page.embedded
        onBack: pageState.back()
        actions: [
            Button {
                objectName: "noticesMarkAll"
                visible: pageState.showMarkAll
                enabled: !pageState.markingAll
                flat: true
                text: L10n.pick("全部已读", "Mark all read")
                onClicked: pageState.markAllRead()
            },
            Item { width: 8; height: 1 }
        ]
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        empty: Component {
            EmptyState {
                objectName: "noticesEmpty"
                icon: "🔕"
                title: L10n.pick("还没有服务通知", "No service notices yet")
                message: L10n.pick("任务、钱包和实名认证有进展时，会在这里通知你",
                                   "Updates on your tasks, wallet and verification appear here")
            }
        }
        content: Component {
            PageWidth {
                ListView {
                    objectName: "noticesList"
                    height: parent ? parent.height : 0
                    model: pageState.model
                    spacing: 20
                    topMargin: 16
                    bottomMargin: 48
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: NoticeCard {
                        required property real noticeId
                        x: 16
                        width: ListView.view.width - 32
                        onTapped: pageState.open(noticeId)
                    }
                }
            }
        }
    }
}
