pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.GroupCard

// A scanned group code: the group's preview and one button to open its chat, join it or ask
// to join it.
Page {
    id: page
    objectName: "groupJoinPage"
    property string code

    GroupJoinPageState {
        id: pageState
        code: page.code
        onCloseRequested: Views.popPage()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("加入群聊", "Join group")
        canGoBack: true
        onBack: Views.popPage()
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Loading
    }
    EmptyState {
        objectName: "groupJoinFailure"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Error
        icon: "▦"
        title: pageState.failureText
        TonalButton {
            objectName: "groupJoinRetry"
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.retry()
        }
    }
    Flickable {
        objectName: "groupJoinBody"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        PageWidth {
            width: parent.width
            Column {
                id: column
                y: 32
                x: 24
                width: parent.width - 48
                spacing: 12
                GroupAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 72
                    members: pageState.faces.members
                    seed: pageState.roomId
                }
                Text {
                    objectName: "groupJoinTitle"
                    width: column.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.titleMedium.size
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    objectName: "groupJoinSharer"
                    visible: pageState.sharerText.length > 0
                    width: column.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.sharerText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Design.tones.inkSecondary
                }
                Flow {
                    id: faces
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(column.width, Math.max(1, repeater.count) * 64)
                    spacing: 8
                    Repeater {
                        id: repeater
                        model: pageState.faces
                        Column {
                            id: face
                            required property real faceId
                            required property string name
                            required property string avatar
                            width: 56
                            spacing: 4
                            Avatar {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: face.name
                                seed: face.faceId
                                url: face.avatar
                                size: 44
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: face.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 12
                                color: QelTheme.tokens.ink
                            }
                        }
                    }
                }
                Text {
                    objectName: "groupJoinApprovalHint"
                    visible: pageState.approvalHint
                    width: column.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.pick("群主已开启群聊邀请确认，需要群主或管理员同意后才能入群",
                                    "Joining this group needs the owner's or an admin's approval")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Design.tones.inkSecondary
                }
                Item { width: 1; height: 8 }
                QelSubmitButton {
                    objectName: "groupJoinButton"
                    width: column.width
                    busy: pageState.busy
                    label: pageState.buttonLabel
                    onPressed: pageState.act()
                }
            }
        }
    }
}
