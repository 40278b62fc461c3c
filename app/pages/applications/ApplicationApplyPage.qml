pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Applications

// Applying for an application: the prerequisites, then the name, description and avatar, and
// "创建应用号", which closes the page for the new application's management page.
Page {
    id: page
    objectName: "applicationApplyPage"

    ApplicationApplyPageState {
        id: pageState
        onCreated: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("申请应用号", "Apply for an application")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 16
        QelProgress {
            width: parent ? parent.width : 0
            visible: pageState.busy
        }
        Text {
            visible: pageState.view === 1 || pageState.view === 2
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: pageState.view === 1 ? L10n.pick("申请前请先在账号里完成个人实名认证。",
                                                   "Complete real-name verification before applying.")
                                       : L10n.pick("当前账号不能申请应用号。", "This account cannot apply for an application.")
            font.pixelSize: QelTheme.text.bodyLarge.size
            color: QelTheme.tokens.inkSecondary
        }
        Column {
            visible: pageState.view === 3
            width: parent ? parent.width : 0
            spacing: 16
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.pick("创建后即可完善资料。认证通过前也可以被关注。",
                                "You can finish the profile after creating it. People can follow it before certification.")
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.inkSecondary
            }
            Row {
                spacing: 16
                QelAvatar {
                    objectName: "applyAvatar"
                    size: 72
                    name: pageState.name
                    seed: 0
                    image: pageState.avatarPreview
                }
                Button {
                    objectName: "applyAvatarButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pageState.avatarAnnexId > 0 ? L10n.pick("更换头像", "Change avatar")
                                                      : L10n.pick("上传头像", "Upload avatar")
                    enabled: !pageState.busy
                    onClicked: pageState.pickAvatar()
                }
            }
            LabeledField {
                width: parent.width
                label: L10n.pick("应用号名称", "Application name")
                QelTextInput {
                    inputKey: "applyName"
                    width: parent ? parent.width : 0
                    maxLength: 30
                    enabled: !pageState.busy
                    text: pageState.name
                    onEdited: value => pageState.name = value
                }
            }
            LabeledField {
                width: parent.width
                label: L10n.pick("简介", "Description")
                QelTextInput {
                    inputKey: "applyDescription"
                    width: parent ? parent.width : 0
                    maxLength: 200
                    minLines: 2
                    maxLines: 4
                    enabled: !pageState.busy
                    text: pageState.description
                    onEdited: value => pageState.description = value
                }
            }
            QelSubmitButton {
                objectName: "applyCreate"
                width: parent.width
                label: L10n.pick("创建应用号", "Create application")
                enabled: pageState.canCreate
                busy: pageState.busy
                onPressed: pageState.create()
            }
        }
    }
}
