pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Contacts

// The group chats saved to the contacts, by title; a tap opens the chat.
Page {
    id: page
    objectName: "savedGroupsPage"

    SavedGroupsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("群聊", "Groups")
        canGoBack: true
        onBack: pageState.back()
    }

    // The faces side by side rather than through AsyncView's loader: a bound component cannot
    // be made by a loader of another file on Qt 6.4.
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
    EmptyState {
        objectName: "savedGroupsEmpty"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Empty
        icon: "◎"
        title: L10n.pick("保存到通讯录的群聊会显示在这里", "Groups you save to contacts appear here")
    }
    ListView {
        objectName: "savedGroupsList"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        clip: true
        topMargin: 12
        boundsBehavior: Flickable.StopAtBounds
        model: pageState.model
        delegate: Item {
            id: row
            required property int index
            required property real roomId
            required property string title
            required property string subtitle
            required property var faces
            objectName: "savedGroup-" + roomId
            x: 12
            width: ListView.view.width - 24
            height: 68
            QelShape {
                anchors.fill: parent
                radius: 0
                color: QelTheme.comp.cardFill
            }
            QelListRow {
                anchors.fill: parent
                title: row.title
                subtitle: row.subtitle
                tappable: true
                onTapped: pageState.open(row.roomId)
                leading: GroupAvatar { size: 44; members: row.faces; seed: row.roomId }
            }
        }
    }
}
