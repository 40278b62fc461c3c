pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Applications

// A team invitation: the application and the role, its state and expiry; accept or decline
// while it waits, the workbench once accepted.
Page {
    id: page
    objectName: "serviceInvitationPage"
    property alias invitationId: pageState.invitationId

    ServiceInvitationPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("经营邀请", "Team invitation")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 12
        QelProgress {
            width: parent ? parent.width : 0
            visible: pageState.loading
        }
        Button {
            objectName: "invitationRetryCommand"
            visible: pageState.retryVisible
            text: L10n.pick("结果尚未确认，重试本次操作", "Result unconfirmed · Retry this action")
            onClicked: pageState.retry()
        }
        Column {
            visible: pageState.errorText !== ""
            width: parent ? parent.width : 0
            spacing: 8
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: pageState.errorText
                color: QelTheme.scheme.error
                font.pixelSize: QelTheme.text.bodyMedium.size
            }
            Button {
                objectName: "invitationReload"
                flat: true
                text: L10n.pick("重试", "Retry")
                onClicked: pageState.load()
            }
        }
        Text {
            visible: pageState.missing
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: L10n.pick("邀请不存在或已经失效。", "This invitation does not exist or is no longer available.")
            color: QelTheme.tokens.inkSecondary
            font.pixelSize: QelTheme.text.bodyLarge.size
        }
        QelCard {
            visible: pageState.hasInvitation
            width: parent ? parent.width : 0
            implicitHeight: head.implicitHeight + 32
            Row {
                id: head
                x: 16
                y: 16
                spacing: 14
                QelAvatar {
                    size: 64
                    name: pageState.name
                    seed: pageState.name.length
                    image: pageState.avatar
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text {
                        objectName: "invitationName"
                        text: pageState.name
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.titleMedium.size
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        text: pageState.publicId
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: QelTheme.tokens.inkSecondary
                    }
                    Row {
                        spacing: 6
                        Tag { label: pageState.roleLabel; tone: ApplicationTone.Info }
                        Tag { objectName: "invitationState"; label: pageState.stateLabel; tone: ApplicationTone.Muted }
                    }
                }
            }
        }
        QelCard {
            visible: pageState.hasInvitation
            width: parent ? parent.width : 0
            implicitHeight: body.implicitHeight + 40
            Column {
                id: body
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 8
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: pageState.sentence
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
                Text {
                    visible: pageState.validUntil !== ""
                    text: pageState.validUntil
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: QelTheme.tokens.inkSecondary
                }
                Item { width: 1; height: 12; visible: pageState.actions === 1 || pageState.actions === 2 }
                QelSubmitButton {
                    objectName: "invitationAccept"
                    visible: pageState.actions === 1
                    width: parent.width
                    label: L10n.pick("接受邀请", "Accept invitation")
                    enabled: !pageState.running
                    busy: pageState.busy
                    onPressed: pageState.respond(true)
                }
                TonalButton {
                    objectName: "invitationDecline"
                    visible: pageState.actions === 1
                    width: parent.width
                    text: L10n.pick("拒绝邀请", "Decline invitation")
                    enabled: !pageState.running
                    onClicked: pageState.respond(false)
                }
                Text {
                    visible: pageState.actions === 1
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: L10n.pick("接受后你会出现在该应用号的经营成员中；邀请可能在此之前被撤回或更新。",
                                    "After accepting you become a team member. The owner may revoke or update the invitation before then.")
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: QelTheme.tokens.inkSecondary
                }
                QelSubmitButton {
                    objectName: "invitationWorkbench"
                    visible: pageState.actions === 2
                    width: parent.width
                    label: L10n.pick("进入经营工作台", "Open workbench")
                    onPressed: pageState.openWorkbench()
                }
                Text {
                    visible: pageState.actions === 3
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: L10n.pick("邀请当前无法处理，请联系应用号所有者。",
                                    "This invitation cannot be handled now. Contact the application owner.")
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: QelTheme.tokens.inkSecondary
                }
            }
        }
    }
}
