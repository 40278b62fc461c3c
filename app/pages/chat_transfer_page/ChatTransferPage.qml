pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatTransfer

// Exports this device's chat history into one password-protected file, or imports such a file
// into the same account; the password stays on this device.
Page {
    id: page
    objectName: "chatTransferPage"
    // Read by the root navigator: no way back while an export or import runs.
    readonly property bool refusesBack: pageState.refusesBack

    ChatTransferPageState { id: pageState }
    Component.onDestruction: password.text = ""

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("聊天记录迁移", "Transfer chat history")
        canGoBack: true
        onBack: if (pageState.mayLeave()) Views.popPage()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: column
                x: 20
                width: parent.width - 40
                topPadding: 20
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "⇄"
                    textFormat: Text.PlainText
                    font.pixelSize: 64
                    color: QelTheme.scheme.primary
                }
                Item { width: 1; height: 20 }
                Text {
                    width: parent.width
                    text: L10n.pick("迁移文件只来自本机，包含聊天记录和已下载的附件。请通过自己信任的方式传到另一台设备，并在同一账号导入。密码不会上传服务器。",
                                    "The transfer file contains this device’s chats and downloaded attachments. Transfer it through a channel you trust, then import while signed into the same account. Your password is never uploaded.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Design.tones.inkSecondary
                }
                Item { width: 1; height: 24 }
                Text {
                    text: L10n.pick("迁移密码（至少12位）", "Transfer password (at least 12 characters)")
                    textFormat: Text.PlainText
                    bottomPadding: 6
                    color: QelTheme.scheme.onSurface
                }
                TextField {
                    id: password
                    objectName: "transferPassword"
                    width: parent.width
                    property bool shown: false
                    enabled: !pageState.busy
                    echoMode: shown ? TextInput.Normal : TextInput.Password
                    passwordCharacter: "•"
                    // Kept out of input-method history and prediction.
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                      | (shown ? Qt.ImhNone : Qt.ImhHiddenText)
                    rightPadding: eye.width + 8
                    onTextChanged: pageState.setPassword(text)
                    ToolButton {
                        id: eye
                        objectName: "transferPasswordEye"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: password.shown ? "🙈" : "👁"
                        ToolTip.visible: hovered
                        ToolTip.text: password.shown ? L10n.pick("隐藏", "Hide") : L10n.pick("显示", "Show")
                        onClicked: password.shown = !password.shown
                    }
                }
                Item { width: 1; height: 20 }
                Button {
                    objectName: "transferExport"
                    width: parent.width
                    highlighted: true
                    enabled: !pageState.busy
                    text: "⬆ " + L10n.pick("导出加密迁移文件", "Export encrypted transfer file")
                    onClicked: pageState.exportHistory()
                }
                Item { width: 1; height: 12 }
                Button {
                    objectName: "transferImport"
                    width: parent.width
                    flat: true
                    enabled: !pageState.busy
                    text: "⬇ " + L10n.pick("导入迁移文件", "Import transfer file")
                    onClicked: pageState.importHistory()
                }
                Column {
                    visible: pageState.busy
                    width: parent.width
                    topPadding: 24
                    spacing: 12
                    QelProgress { width: parent.width; barHeight: 3 }
                    Text {
                        text: L10n.pick("正在处理，请保持页面打开…", "Processing. Keep this page open…")
                        textFormat: Text.PlainText
                        color: Design.tones.inkSecondary
                    }
                }
                Column {
                    visible: pageState.exportedPath.length > 0
                    width: parent.width
                    topPadding: 24
                    TextEdit {
                        objectName: "transferExportedPath"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        text: pageState.exportedPath
                        color: QelTheme.scheme.onSurface
                    }
                    Button {
                        objectName: "transferShare"
                        flat: true
                        enabled: !pageState.busy
                        text: "↗ " + L10n.pick("导出加密迁移文件", "Export encrypted transfer file")
                        onClicked: pageState.share()
                    }
                }
            }
        }
    }
}
