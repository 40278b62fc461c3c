pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Contacts

// The contacts branch: friends by index letter with the pinned ones first, the entry rows and
// the index bar; in a wide window the chosen friend's page beside the list. The panes are items
// of this page laid out by the split's width (the list keeps its place across a resize), and the
// split on top draws the divider and takes the handle's drags.
Item {
    id: page
    objectName: "contactsPage"
    property url personPage
    readonly property bool wide: Views.isWideLayout(width)
    readonly property alias state: pageState
    readonly property real listWidth: page.wide ? split.state.width : page.width

    ContactsPageState {
        id: pageState
        wide: page.wide
        textScale: QelTheme.text.titleMedium.size / 16
    }

    QelAmbientBackground {
        id: listPane
        width: page.listWidth
        height: page.height
        clip: true
        Column {
            id: top
            width: parent.width
            QelAppBar {
                width: parent.width
                title: L10n.pick("通讯录", "Contacts")
                titleSpacing: 12
                automaticallyImplyLeading: false
                actions: [
                    ToolButton {
                        objectName: "contactsSearchButton"
                        implicitWidth: 40
                        implicitHeight: 40
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.pick("搜索", "Search")
                        Accessible.name: ToolTip.text
                        onClicked: pageState.openSearch()
                        Text { anchors.centerIn: parent; text: "⌕"; font.pixelSize: 22; color: QelTheme.tokens.ink }
                    },
                    ToolButton {
                        objectName: "contactsAddButton"
                        implicitWidth: 40
                        implicitHeight: 40
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.pick("添加朋友", "Add friend")
                        Accessible.name: ToolTip.text
                        onClicked: pageState.addFriend()
                        Text { anchors.centerIn: parent; text: "+"; font.pixelSize: 22; color: QelTheme.tokens.ink }
                    },
                    Item { width: 4; height: 1 }
                ]
            }
            OfflineBar { width: parent.width }
        }
        Item {
            anchors.top: top.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            // The faces side by side rather than through AsyncView's loader: a bound component
            // cannot be made by a loader of another file on Qt 6.4.
            LoadingState {
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Loading
            }
            FailureState {
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Error
                failure: pageState.face.failure
                retry: () => pageState.retry()
            }
            ContactsList {
                anchors.fill: parent
                visible: pageState.face.kind === AsyncFace.Data
                listState: pageState
            }
        }
    }

    Item {
        id: detailPane
        visible: page.wide
        x: page.listWidth + 0.5
        width: Math.max(0, page.width - x)
        height: page.height
        clip: true
        Rectangle {
            anchors.fill: parent
            color: QelTheme.comp.pageBackground
        }
        // Keyed by the person: another friend builds a fresh page.
        Repeater {
            model: pageState.detail ? [pageState.selected] : []
            Loader {
                id: personLoader
                required property real modelData
                objectName: "contactsDetail"
                width: detailPane.width
                height: detailPane.height
                Component.onCompleted: setSource(page.personPage, {
                    args: pageState.detail, userId: personLoader.modelData, name: pageState.detailName,
                    avatar: pageState.detailAvatar, embedded: true })
            }
        }
        EmptyState {
            objectName: "contactsDetailEmpty"
            anchors.fill: parent
            visible: !pageState.detail
            icon: "👤"
            title: L10n.pick("选择联系人查看资料", "Pick a contact to see their profile")
        }
    }

    ListDetailSplit {
        id: split
        anchors.fill: parent
        visible: page.wide
    }
}
