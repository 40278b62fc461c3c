pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "登记应用" / "编辑应用": a service app's name, callback URLs, Android package with its
// signing fingerprints, and the two switches; "保存" only while the form is valid.
Popup {
    id: root
    // The open dialog's form; none while closed.
    property ServiceAppDialogState form: null
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, (parent ? parent.width : 520) - 32)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (root.form) root.form.cancel()
    background: QelCard {}

    // Scrolls inside the window when the form is taller than it.
    height: Math.min(implicitHeight, (parent ? parent.height : 720) - 24)
    contentItem: Flickable {
        implicitHeight: fields.implicitHeight
        contentHeight: fields.implicitHeight
        clip: true
        Column {
            id: fields
            width: parent.width
            spacing: 12
            Text {
                text: root.form ? root.form.title : ""
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            LabeledField {
                width: parent.width
                label: L10n.pick("应用名称", "App name") + "  " + (root.form ? root.form.name : "").length + "/30"
                TextField {
                    objectName: "serviceAppName"
                    width: parent ? parent.width : 0
                    maximumLength: 30
                    text: root.form ? root.form.name : ""
                    onTextEdited: if (root.form) root.form.name = text
                }
            }
            LabeledField {
                width: parent.width
                label: L10n.pick("回调地址", "Callback URLs")
                note: L10n.pick("每行一个 https:// 地址，授权结果将回调到其中之一。",
                                "One https:// URI per line; authorization results return to one of these.")
                TextArea {
                    objectName: "serviceAppRedirects"
                    width: parent ? parent.width : 0
                    height: Math.max(2, Math.min(5, lineCount)) * font.pixelSize * 1.5 + 16
                    wrapMode: TextEdit.WrapAnywhere
                    text: root.form ? root.form.redirects : ""
                    onTextChanged: if (root.form && text !== root.form.redirects) root.form.redirects = text
                }
            }
            LabeledField {
                width: parent.width
                label: L10n.pick("Android 包名", "Android package")
                note: L10n.pick("登记后独立 App 可唤起栖木邻里直接确认授权（同城登录）；留空不启用。",
                                "Lets a standalone app confirm authorization inside 栖木邻里; leave empty to disable.")
                TextField {
                    objectName: "serviceAppPackage"
                    width: parent ? parent.width : 0
                    text: root.form ? root.form.androidPackage : ""
                    onTextEdited: if (root.form) root.form.androidPackage = text
                }
            }
            LabeledField {
                width: parent.width
                label: L10n.pick("签名证书 SHA-256（每行一个）", "Signing certificate SHA-256 (one per line)")
                note: L10n.pick("keytool -list -v 或 Play 应用签名页的 SHA-256，最多 5 个；包名为空时必须留空。",
                                "SHA-256 from keytool -list -v or Play app signing, up to 5; must be empty without a package.")
                TextArea {
                    objectName: "serviceAppPrints"
                    width: parent ? parent.width : 0
                    height: Math.max(2, Math.min(4, lineCount)) * font.pixelSize * 1.5 + 16
                    wrapMode: TextEdit.WrapAnywhere
                    text: root.form ? root.form.prints : ""
                    onTextChanged: if (root.form && text !== root.form.prints) root.form.prints = text
                }
            }
            SwitchRow {
                objectName: "serviceAppUnion"
                width: parent.width
                title: L10n.pick("跨应用识别为同一用户", "Identify the same user across apps")
                subtitle: L10n.pick("开启后，本应用与其他同开应用共享 union_id。",
                                    "Shares union_id with other apps under this account that also enable it.")
                checked: root.form ? root.form.unionEnabled : false
                onFlipped: on => { if (root.form) root.form.unionEnabled = on }
            }
            SwitchRow {
                objectName: "serviceAppMembership"
                width: parent.width
                title: L10n.pick("允许查询会员等级", "Allow membership queries")
                checked: root.form ? root.form.membershipEnabled : false
                onFlipped: on => { if (root.form) root.form.membershipEnabled = on }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "serviceAppCancel"
                    flat: true
                    text: L10n.pick("取消", "Cancel")
                    onClicked: root.close()
                }
                Button {
                    objectName: "serviceAppSave"
                    highlighted: true
                    enabled: root.form ? root.form.valid : false
                    text: L10n.pick("保存", "Save")
                    onClicked: if (root.form) root.form.save()
                }
            }
        }
    }
}
