pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.GroupManage

// The group's other members for one job (0 transfer, 1 admin, 2 silence), searchable by the
// shown name. The switches show the stored value; a tap on the row asks for the change.
Page {
    id: page
    objectName: "groupMembersPage"
    property real groupId: 0
    property int job: 2

    GroupMembersPageState {
        id: pageState
        groupId: page.groupId
        job: page.job
        onCloseRequested: Views.popPage()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
    }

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
    PageWidth {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data || pageState.face.kind === AsyncFace.Empty
        Column {
            id: top
            width: parent.width
            topPadding: 12
            spacing: 8
            GroupNote {
                width: top.width
                text: pageState.note
            }
            QelSearchField {
                objectName: "memberSearch"
                x: 16
                width: top.width - 32
                hint: L10n.pick("搜索好友", "Search friends")
                debounce: 0
                onChanged: text => pageState.query = text
            }
        }
        EmptyState {
            objectName: "membersEmpty"
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: pageState.face.kind === AsyncFace.Empty
            icon: "👥"
            title: pageState.emptyText
        }
        ListView {
            objectName: "memberList"
            anchors.top: top.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            visible: pageState.face.kind === AsyncFace.Data
            clip: true
            model: pageState.model
            boundsBehavior: Flickable.StopAtBounds
            delegate: ListItem {
                id: row
                required property real userId
                required property string name
                required property string avatar
                required property string roleLabel
                required property bool on
                width: ListView.view.width
                QelListRow {
                    objectName: "member-" + row.userId
                    title: row.name
                    subtitle: row.roleLabel
                    tappable: true
                    onTapped: pageState.tap(row.userId)
                    leading: Avatar { name: row.name; seed: row.userId; url: row.avatar; size: 40 }
                    trailing: [
                        Switch {
                            visible: page.job !== 0
                            // Shows the stored value: a tap asks for the change as the row does.
                            checkable: false
                            checked: row.on
                            onClicked: pageState.tap(row.userId)
                        },
                        Text {
                            visible: page.job === 0
                            text: "›"
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            color: Design.tones.inkSecondary
                        }
                    ]
                }
            }
        }
    }
}
