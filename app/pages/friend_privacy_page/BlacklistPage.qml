import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.FriendPrivacy

// Not bound: Qt 6.4 makes no bound component in AsyncView's loader.
// The blocked contacts with a search; each row unblocks on its own.
Page {
    id: page
    objectName: "blacklistPage"
    property bool pushed: false

    BlacklistPageState {
        id: pageState
        pushed: page.pushed
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("黑名单", "Blocked contacts")
        canGoBack: true
        onBack: pageState.back()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        content: Component {
            PageWidth {
                Column {
                    id: column
                    width: parent ? parent.width : 0
                    height: parent ? parent.height : 0
                    topPadding: 16
                    spacing: 12
                    QelSearchField {
                        objectName: "blacklistSearch"
                        x: 16
                        width: parent.width - 32
                        hint: L10n.pick("查找", "Find")
                        debounce: 250
                        onChanged: text => pageState.setFilter(text)
                    }
                    Text {
                        objectName: "blacklistEmpty"
                        visible: pageState.listEmpty
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        topPadding: 32
                        text: L10n.pick("暂无黑名单用户", "No blocked contacts")
                        textFormat: Text.PlainText
                        color: QelInk.secondary
                    }
                    ListView {
                        objectName: "blacklistList"
                        width: parent.width
                        height: parent.height - y
                        clip: true
                        spacing: 8
                        model: pageState.rows
                        boundsBehavior: Flickable.StopAtBounds
                        delegate: ListItem {
                            id: row
                            required property real peerId
                            required property string name
                            required property string avatar
                            required property string title
                            required property string date
                            required property bool unblocking
                            objectName: "blocked-" + row.peerId
                            x: 16
                            width: ListView.view.width - 32
                            QelListRow {
                                title: row.title
                                subtitle: row.date
                                tappable: true
                                onTapped: pageState.open(row.peerId)
                                leading: Avatar { size: 48; name: row.name; seed: row.peerId; url: row.avatar }
                                trailing: Button {
                                    objectName: "unblock-" + row.peerId
                                    flat: true
                                    enabled: !row.unblocking
                                    text: L10n.pick("移出", "Unblock")
                                    onClicked: pageState.unblock(row.peerId)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
