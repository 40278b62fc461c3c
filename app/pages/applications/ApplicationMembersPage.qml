pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "成员管理": an application's members and invitations, inviting, roles, removal, and for
// the owner the change of owner ("/applications/manage/:id/members").
Page {
    id: page
    objectName: "applicationMembersPage"
    property string applicationId
    // Shown in the workbench's pane: no back button, the form at the top left.
    property bool embedded: false

    MembersState {
        id: pageState
        applicationId: page.applicationId
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("成员管理", "Members")
        canGoBack: !page.embedded
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "membersRefresh"
                enabled: pageState.canRefresh
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("刷新", "Refresh")
                Accessible.name: ToolTip.text
                onClicked: pageState.load()
            }
        ]
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 32
        clip: true
        FormWidth {
            id: form
            width: parent.width
            embedded: page.embedded
            Column {
                spacing: 0
                ApplicationStatus {
                    width: parent.width
                    busy: pageState.busy
                    errorText: pageState.errorText
                    retryVisible: pageState.retryVisible
                    onRetry: pageState.retry()
                }
                QelProgress {
                    objectName: "membersLoading"
                    visible: pageState.loading
                    width: parent.width
                    barHeight: 3
                }
                Column {
                    visible: pageState.hasApplication
                    x: 16
                    width: parent.width - 32
                    topPadding: 16
                    DeskSection {
                        width: parent.width
                        title: L10n.pick("邀请成员", "Invite members")
                        note: L10n.pick("对方接受邀请后才会成为成员。", "Membership begins after the invitation is accepted.")
                        icon: "✉"
                        LabeledField {
                            width: parent.width
                            label: L10n.pick("对方账号", "Account username")
                            TextField {
                                objectName: "inviteAccount"
                                width: parent ? parent.width : 0
                                maximumLength: 60
                                enabled: pageState.allowed
                                text: pageState.account
                                onTextEdited: pageState.account = text
                            }
                        }
                        QelPillBar {
                            width: parent.width
                            interactive: pageState.allowed
                            keys: ["inviteRole-editor", "inviteRole-admin"]
                            items: [{ label: L10n.pick("内容编辑", "editor"), value: "editor" },
                                    { label: L10n.pick("运营管理员", "admin"), value: "admin" }]
                            selected: [pageState.inviteRole]
                            onToggle: value => pageState.inviteRole = value
                        }
                        Text {
                            width: parent.width
                            text: pageState.roleDescription
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: Design.tones.inkSecondary
                        }
                        Button {
                            objectName: "inviteSend"
                            highlighted: true
                            enabled: pageState.allowed
                            text: L10n.pick("发送成员邀请", "Invite member")
                            onClicked: pageState.invite()
                        }
                    }
                    DeskSection {
                        width: parent.width
                        title: L10n.pick("团队成员 · ", "Team · ") + pageState.memberCount
                        icon: "👥"
                        Text {
                            visible: pageState.memberCount === 0
                            text: L10n.pick("暂无成员", "No members yet")
                            textFormat: Text.PlainText
                            color: Design.tones.inkSecondary
                        }
                        Repeater {
                            model: pageState.members
                            Item {
                                id: member
                                required property real rowKey
                                required property string title
                                required property string avatar
                                required property string chip
                                required property bool actions
                                objectName: "member-" + rowKey
                                width: parent ? parent.width : 0
                                height: 52
                                Avatar {
                                    id: face
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 40
                                    name: member.title
                                    seed: member.rowKey
                                    url: member.avatar
                                }
                                Text {
                                    anchors.left: face.right
                                    anchors.leftMargin: 10
                                    anchors.right: chipView.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: member.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: QelTheme.text.bodyMedium.size
                                    color: QelTheme.tokens.ink
                                }
                                DeskChip {
                                    id: chipView
                                    anchors.right: menu.left
                                    anchors.rightMargin: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: member.chip
                                }
                                QelMenuButton {
                                    id: menu
                                    objectName: "memberMenu-" + member.rowKey
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: member.actions
                                    width: visible ? implicitWidth : 0
                                    enabled: pageState.allowed
                                    tooltip: L10n.pick("更多", "More")
                                    glyph: "⋯"
                                    items: [
                                        QelMenuEntry { label: L10n.pick("内容编辑", "editor"); value: "editor" },
                                        QelMenuEntry { label: L10n.pick("运营管理员", "admin"); value: "admin" },
                                        QelMenuEntry { label: L10n.pick("移除成员", "Remove member"); value: "remove" }
                                    ]
                                    onSelected: value => pageState.changeMember(member.rowKey, value)
                                }
                            }
                        }
                    }
                    DeskSection {
                        visible: pageState.hasInvitations
                        height: visible ? implicitHeight : 0
                        width: parent.width
                        title: L10n.pick("待接受邀请", "Pending invitations")
                        icon: "⏳"
                        Repeater {
                            model: pageState.invitations
                            Item {
                                id: invitation
                                required property real rowKey
                                required property string title
                                required property string subtitle
                                objectName: "pendingInvitation-" + rowKey
                                width: parent ? parent.width : 0
                                height: 52
                                Column {
                                    anchors.left: parent.left
                                    anchors.right: revoke.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    Text {
                                        width: parent.width
                                        text: invitation.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: QelTheme.text.bodyMedium.size
                                        color: QelTheme.tokens.ink
                                    }
                                    Text {
                                        width: parent.width
                                        text: invitation.subtitle
                                        textFormat: Text.PlainText
                                        font.pixelSize: QelTheme.text.bodySmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                }
                                Button {
                                    id: revoke
                                    objectName: "revokeInvitation-" + invitation.rowKey
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    flat: true
                                    enabled: pageState.allowed
                                    text: L10n.pick("撤回邀请", "Revoke")
                                    onClicked: pageState.revokeInvitation(invitation.rowKey)
                                }
                            }
                        }
                    }
                    DeskSection {
                        id: ownership
                        objectName: "ownershipCard"
                        property bool open: false
                        visible: pageState.isOwner
                        height: visible ? implicitHeight : 0
                        width: parent.width
                        title: L10n.pick("所有权与安全", "Ownership and security")
                        icon: "🔐"
                        Button {
                            objectName: "ownershipToggle"
                            flat: true
                            text: ownership.open ? L10n.pick("收起", "Collapse") : L10n.pick("展开", "Expand")
                            onClicked: ownership.open = !ownership.open
                        }
                        // Made only while open, so the change is read and polled only then.
                        Loader {
                            id: panelLoader
                            readonly property bool wanted: ownership.open && pageState.isOwner
                            width: parent.width
                            onWantedChanged: {
                                if (wanted)
                                    setSource(Qt.resolvedUrl("OwnerTransferPanel.qml"), { applicationId: page.applicationId })
                                else
                                    source = ""
                            }
                        }
                    }
                }
            }
        }
    }
}
