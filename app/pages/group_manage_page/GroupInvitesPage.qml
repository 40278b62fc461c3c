pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.GroupManage

// The requests to join the group that wait for the owner or an admin.
Page {
    id: page
    objectName: "groupInvitesPage"
    property real roomId: 0

    GroupInvitesPageState {
        id: pageState
        groupId: page.roomId
        Component.onCompleted: start()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("入群申请", "Join requests")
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
    EmptyState {
        objectName: "invitesEmpty"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Empty
        icon: "👤"
        title: L10n.pick("暂无待确认的入群申请", "No join requests")
    }
    PageWidth {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        ListView {
            objectName: "inviteList"
            width: parent.width
            height: parent.height
            topMargin: 12
            clip: true
            model: pageState.model
            boundsBehavior: Flickable.StopAtBounds
            delegate: ListItem {
                id: row
                required property real inviteId
                required property real inviteeId
                required property string inviteeName
                required property string inviteeAvatar
                required property string inviterLine
                width: ListView.view.width
                QelListRow {
                    objectName: "invite-" + row.inviteId
                    title: row.inviteeName
                    subtitle: row.inviterLine
                    leading: Avatar { name: row.inviteeName; seed: row.inviteeId; url: row.inviteeAvatar; size: 40 }
                    trailing: Row {
                        spacing: 8
                        Button {
                            objectName: "decline-" + row.inviteId
                            flat: true
                            enabled: !pageState.busy
                            text: L10n.pick("拒绝", "Decline")
                            onClicked: pageState.decide(row.inviteId, false)
                        }
                        TonalButton {
                            objectName: "approve-" + row.inviteId
                            enabled: !pageState.busy
                            text: L10n.pick("同意", "Approve")
                            onClicked: pageState.decide(row.inviteId, true)
                        }
                    }
                }
            }
        }
    }
}
