import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.AccountDeletion

// "Delete account": what deletion covers, and the request or its progress.
Page {
    id: page
    objectName: "accountDeletionPage"

    AccountDeletionPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("注销账号", "Delete account")
        canGoBack: true
        onBack: Views.popPage()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.reload()
        content: Component {
            ScrollColumn {
                spacing: 12
                Text {
                    width: parent ? parent.width : 0
                    text: L10n.pick("删除账号及相关个人数据", "Delete your account and associated data")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.titleMedium.size
                    font.weight: Font.DemiBold
                    color: Design.tones.ink
                }
                Repeater {
                    model: [
                        L10n.pick("注销包括账号、个人资料及你发布的内容，不能用停用账号替代。服务器与受托处理方持有的相关资料将删除或不可逆匿名化。",
                                  "Deletion covers your account, profile and content you have shared. Associated data held by the service and its processors will be deleted or irreversibly anonymized. Deactivation is not a substitute."),
                        L10n.pick("依法必须保留的交易、安全或争议记录，将告知具体范围、依据和保存期限。其他参与者已取得的副本、其他设备上的本机记录不会被远程擦除。",
                                  "If transaction, security or dispute records must be retained by law, you will be informed of the scope, basis and retention period. Copies already obtained by others and local records on other devices cannot be remotely erased."),
                        pageState.processingText
                    ]
                    Text {
                        required property string modelData
                        width: parent ? parent.width : 0
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: Design.tones.inkSecondary
                    }
                }
                Text {
                    objectName: "deletionReference"
                    visible: pageState.pending
                    width: parent ? parent.width : 0
                    text: pageState.referenceText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    font.weight: Font.DemiBold
                    color: Design.tones.ink
                }
                Text {
                    objectName: "deletionDeadline"
                    visible: pageState.pending
                    width: parent ? parent.width : 0
                    text: pageState.deadlineText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.ink
                }
                TextEdit {
                    objectName: "deletionReply"
                    visible: pageState.pending && pageState.reply.length > 0
                    width: parent ? parent.width : 0
                    text: pageState.reply
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.ink
                }
                Button {
                    objectName: "deletionProgress"
                    visible: pageState.pending
                    flat: true
                    enabled: !pageState.busy
                    text: L10n.pick("查询处理进度", "Check progress")
                    onClicked: pageState.reload()
                }
                QelSubmitButton {
                    objectName: "deletionSubmit"
                    visible: !pageState.pending
                    width: parent ? parent.width : 0
                    label: L10n.pick("申请注销账号", "Request account deletion")
                    busy: pageState.busy
                    onPressed: pageState.submit()
                }
                LoadingState {
                    visible: pageState.busy
                    height: visible ? implicitHeight : 0
                }
            }
        }
    }
}
