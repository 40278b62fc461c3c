pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.GroupManage

// Running a group: mute everyone, muting members, and for the owner invitation approval,
// ownership, admins and disbanding. Every switch shows the stored value.
Page {
    id: page
    objectName: "groupManagePage"
    property real roomId: 0

    GroupManagePageState { id: pageState; groupId: page.roomId }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("群管理", "Manage group")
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
    Flickable {
        objectName: "groupManageList"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: 16
                width: parent.width
                spacing: 8

                Section {
                    width: column.width
                    SwitchRow {
                        objectName: "muteAll"
                        width: parent ? parent.width : 0
                        title: L10n.pick("全员禁言", "Mute everyone")
                        checked: pageState.muteAll
                        enabled: pageState.canMuteAll
                        onFlipped: on => pageState.setMuteAll(on)
                    }
                }
                GroupNote {
                    width: column.width
                    text: L10n.pick("开启后，普通成员不能发言，群主和群管理员可以发言。",
                                    "Ordinary members cannot speak. The owner and admins still can.")
                }
                Section {
                    width: column.width
                    SettingsRow {
                        objectName: "silenceMembers"
                        width: parent ? parent.width : 0
                        title: L10n.pick("成员禁言", "Mute a member")
                        onTapped: pageState.openMembers(2)
                    }
                }
                Section {
                    visible: pageState.owner
                    width: column.width
                    SwitchRow {
                        objectName: "inviteApproval"
                        width: parent ? parent.width : 0
                        title: L10n.pick("群聊邀请确认", "Approve invitations")
                        checked: pageState.inviteApproval
                        onFlipped: on => pageState.setInviteApproval(on)
                    }
                }
                GroupNote {
                    visible: pageState.owner
                    width: column.width
                    text: L10n.pick("启用后，群成员需群主或群管理员确认才能邀请朋友进群。",
                                    "When on, the owner or an admin must approve members' invitations.")
                }
                Section {
                    visible: pageState.owner
                    width: column.width
                    SettingsRow {
                        objectName: "transferOwner"
                        width: parent ? parent.width : 0
                        title: L10n.pick("群主管理权转让", "Transfer ownership")
                        onTapped: pageState.openMembers(0)
                    }
                    SettingsRow {
                        objectName: "admins"
                        width: parent ? parent.width : 0
                        title: L10n.pick("群管理员", "Admins")
                        value: pageState.adminCountText
                        onTapped: pageState.openMembers(1)
                    }
                }
                Item { visible: pageState.owner; width: 1; height: 16 }
                Section {
                    visible: pageState.owner
                    width: column.width
                    ListItem {
                        width: parent ? parent.width : 0
                        QelListRow {
                            objectName: "disband"
                            tappable: true
                            onTapped: pageState.disband()
                            Text {
                                anchors.centerIn: parent
                                text: L10n.pick("解散该群聊", "Disband group")
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodyLarge.size
                                color: QelTheme.scheme.error
                            }
                        }
                    }
                }
            }
        }
    }
}
