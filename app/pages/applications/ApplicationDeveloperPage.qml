pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "开发设置": an application's API credentials, service apps and server callback
// ("/applications/manage/:id/developer" and ".../publishers").
Page {
    id: page
    objectName: "applicationDeveloperPage"
    property string applicationId
    property bool embedded: false

    DeveloperState {
        id: pageState
        applicationId: page.applicationId
    }

    // The service app dialog, open while the state holds one.
    ServiceAppDialog {
        id: appDialog
        form: pageState.appDialog
        readonly property bool wanted: pageState.appDialog !== null
        onWantedChanged: wanted ? open() : close()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("开发设置", "Developer settings")
        canGoBack: !page.embedded
        onBack: Views.popPage()
    }
    footer: DeskAction {
        visible: pageState.certified && !pageState.loading
        label: L10n.pick("保存开发设置", "Save developer settings")
        hasAction: pageState.allowed
        onPressed: pageState.saveIntegration(false)
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 40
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
                    visible: pageState.loading
                    width: parent.width
                    barHeight: 3
                }
                Text {
                    objectName: "developerUncertified"
                    visible: pageState.showUncertified
                    x: 20
                    width: parent.width - 40
                    topPadding: 20
                    text: L10n.pick("未认证应用号不可以使用开发者功能。请先完成账号认证。",
                                    "Developer features are available after this application is certified.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Design.tones.inkSecondary
                }
                Column {
                    objectName: "developerSections"
                    visible: pageState.certified && !pageState.loading
                    x: 20
                    width: parent.width - 40
                    topPadding: 20
                    spacing: 4
                    DeskSection {
                        width: parent.width
                        title: L10n.pick("接口凭证", "API credentials")
                        icon: "🔑"
                        Label {
                            text: "ⓘ " + L10n.pick("接口使用说明", "API usage")
                            color: QelTheme.scheme.primary
                            HoverHandler { id: usageHover }
                            ToolTip.visible: usageHover.hovered
                            ToolTip.text: L10n.pick("采集程序用 AppID 和 AppSecret 换取 7200 秒 Access Token。投稿进入人工审核，城市使用所有者绑定城市。",
                                                    "Exchange credentials for a 7200-second token. Submissions require review and use the owner’s city.")
                        }
                        DeskValue { width: parent.width; label: "AppID"; value: pageState.appId }
                        DeskValue {
                            width: parent.width
                            label: L10n.pick("Token 接口", "Token endpoint")
                            value: pageState.tokenEndpoint
                        }
                    }
                    Button {
                        objectName: "appSecretGenerate"
                        highlighted: true
                        enabled: pageState.allowed
                        text: pageState.appSecretLabel
                        onClicked: pageState.rotateAppSecret()
                    }
                    Text {
                        objectName: "developerNotice"
                        visible: pageState.notice.length > 0
                        width: parent.width
                        topPadding: 8
                        text: pageState.notice
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                    QelCard {
                        objectName: "appSecretCard"
                        visible: pageState.hasAppSecret
                        width: parent.width
                        implicitHeight: visible ? secretColumn.implicitHeight + 24 : 0
                        Column {
                            id: secretColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Text {
                                width: parent.width
                                text: L10n.pick("AppSecret 仅在本次显示，请保存到采集程序的环境变量中。",
                                                "This AppSecret is shown once. Save it in the collector environment.")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Design.tones.warning
                            }
                            TextEdit {
                                objectName: "appSecretText"
                                width: parent.width
                                text: pageState.appSecretText
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: pageState.appSecretShown
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: "monospace"
                                color: QelTheme.tokens.ink
                            }
                            Flow {
                                width: parent.width
                                spacing: 4
                                Button {
                                    objectName: "appSecretShow"
                                    flat: true
                                    text: pageState.appSecretShown ? L10n.pick("隐藏", "Hide") : L10n.pick("显示", "Show")
                                    onClicked: pageState.showAppSecret(!pageState.appSecretShown)
                                }
                                Button {
                                    objectName: "appSecretCopy"
                                    flat: true
                                    text: L10n.pick("复制密钥", "Copy secret")
                                    onClicked: pageState.copyAppSecret()
                                }
                                Button {
                                    objectName: "appSecretHide"
                                    flat: true
                                    text: L10n.pick("已保存，隐藏", "Saved · Hide")
                                    onClicked: pageState.hideAppSecret()
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 12 }
                    DeskSection {
                        width: parent.width
                        title: L10n.pick("应用", "Apps")
                        note: L10n.pick("每个应用使用独立的 OIDC Client ID（与上方 AppID 不同）。IP 白名单只约束换取 Access Token 与会员查询接口，不约束用户授权。",
                                        "Each app uses its own OIDC Client ID, different from the AppID above. The IP allowlist only applies to token exchange and membership queries, not user authorization.")
                        icon: "▦"
                        DeskValue { width: parent.width; label: "OIDC Discovery"; value: pageState.discoveryEndpoint }
                        DeskValue {
                            width: parent.width
                            label: L10n.pick("会员查询接口", "Membership endpoint")
                            value: pageState.membershipEndpoint
                        }
                        Repeater {
                            model: pageState.apps
                            Item {
                                id: serviceApp
                                required property real rowKey
                                required property string title
                                required property string subtitle
                                required property string chip
                                required property bool active
                                objectName: "serviceApp-" + rowKey
                                width: parent ? parent.width : 0
                                height: appTexts.implicitHeight + 16
                                Column {
                                    id: appTexts
                                    anchors.left: parent.left
                                    anchors.right: appActions.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        width: parent.width
                                        text: serviceApp.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.weight: Font.DemiBold
                                        color: QelTheme.tokens.ink
                                    }
                                    TextEdit {
                                        width: parent.width
                                        text: serviceApp.subtitle
                                        textFormat: TextEdit.PlainText
                                        readOnly: true
                                        selectByMouse: true
                                        wrapMode: TextEdit.WrapAnywhere
                                        font.pixelSize: QelTheme.text.bodySmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                }
                                Row {
                                    id: appActions
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    DeskChip {
                                        anchors.verticalCenter: parent.verticalCenter
                                        label: serviceApp.chip
                                        color: serviceApp.active ? Design.tones.success : Design.tones.inkSecondary
                                    }
                                    ToolButton {
                                        objectName: "serviceAppEdit-" + serviceApp.rowKey
                                        enabled: pageState.allowed
                                        text: "✎"
                                        ToolTip.visible: hovered
                                        ToolTip.text: L10n.pick("编辑", "Edit")
                                        Accessible.name: ToolTip.text
                                        onClicked: pageState.saveApp(serviceApp.rowKey)
                                    }
                                    ToolButton {
                                        objectName: "serviceAppToggle-" + serviceApp.rowKey
                                        enabled: pageState.allowed
                                        text: serviceApp.active ? "⊘" : "▶"
                                        ToolTip.visible: hovered
                                        ToolTip.text: serviceApp.active ? L10n.pick("停用", "Disable") : L10n.pick("启用", "Enable")
                                        Accessible.name: ToolTip.text
                                        onClicked: pageState.toggleApp(serviceApp.rowKey)
                                    }
                                }
                            }
                        }
                        TonalButton {
                            objectName: "serviceAppRegister"
                            enabled: pageState.canRegisterApp
                            text: L10n.pick("登记应用", "Register app")
                            onClicked: pageState.saveApp(-1)
                        }
                    }
                    DeskSection {
                        width: parent.width
                        title: L10n.pick("IP 白名单与服务器回调", "IP allowlist and server callback")
                        icon: "⇆"
                        LabeledField {
                            width: parent.width
                            label: L10n.pick("投稿 IP 白名单", "Submission IP allowlist")
                            note: L10n.pick("每行一个 IP 或 CIDR 网段，留空不限制来源 IP。", "One IP or CIDR per line. Empty means no IP restriction.")
                            TextArea {
                                objectName: "developerAllowlist"
                                width: parent ? parent.width : 0
                                height: Math.max(2, Math.min(5, lineCount)) * font.pixelSize * 1.5 + 16
                                enabled: pageState.allowed
                                text: pageState.allowlist
                                onTextChanged: if (text !== pageState.allowlist) pageState.allowlist = text
                            }
                        }
                        LabeledField {
                            width: parent.width
                            label: L10n.pick("HTTPS 回调地址", "HTTPS callback URL")
                            TextField {
                                objectName: "developerCallbackUrl"
                                width: parent ? parent.width : 0
                                enabled: pageState.allowed
                                text: pageState.callbackUrl
                                onTextEdited: pageState.callbackUrl = text
                            }
                        }
                        SwitchRow {
                            objectName: "developerCallbackEnabled"
                            width: parent.width
                            enabled: pageState.allowed
                            title: L10n.pick("接收内容审核结果", "Receive moderation results")
                            checked: pageState.callbackEnabled
                            onFlipped: on => pageState.callbackEnabled = on
                        }
                        Button {
                            objectName: "callbackSecretRotate"
                            visible: pageState.canRotateCallbackSecret
                            enabled: pageState.allowed
                            text: L10n.pick("更换回调签名密钥", "Rotate callback signing secret")
                            onClicked: pageState.saveIntegration(true)
                        }
                    }
                    QelCard {
                        objectName: "callbackSecretCard"
                        visible: pageState.hasCallbackSecret
                        width: parent.width
                        implicitHeight: visible ? callbackColumn.implicitHeight + 24 : 0
                        Column {
                            id: callbackColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Text {
                                width: parent.width
                                text: L10n.pick("回调签名密钥仅显示一次，用于接收服务器验签。",
                                                "One-time callback secret for verifying signatures on your server.")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Design.tones.warning
                            }
                            Text {
                                text: L10n.pick("回调签名密钥", "Callback signing secret")
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodySmall.size
                                color: Design.tones.inkSecondary
                            }
                            TextEdit {
                                objectName: "callbackSecretText"
                                width: parent.width
                                text: pageState.callbackSecretText
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: pageState.callbackSecretShown
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: "monospace"
                                color: QelTheme.tokens.ink
                            }
                            Flow {
                                width: parent.width
                                spacing: 4
                                Button {
                                    objectName: "callbackSecretShow"
                                    flat: true
                                    text: pageState.callbackSecretShown ? L10n.pick("隐藏", "Hide") : L10n.pick("显示", "Show")
                                    onClicked: pageState.showCallbackSecret(!pageState.callbackSecretShown)
                                }
                                Button {
                                    objectName: "callbackSecretCopy"
                                    flat: true
                                    text: L10n.pick("复制", "Copy")
                                    onClicked: pageState.copyCallbackSecret()
                                }
                                Button {
                                    objectName: "callbackSecretHide"
                                    flat: true
                                    text: L10n.pick("已保存，隐藏回调密钥", "Saved · Hide callback secret")
                                    onClicked: pageState.hideCallbackSecret()
                                }
                            }
                        }
                    }
                    Text {
                        topPadding: 12
                        text: L10n.pick("最近回调", "Recent callbacks")
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.titleSmall.size
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                    DeskSection {
                        visible: !pageState.hasEvents
                        height: visible ? implicitHeight : 0
                        width: parent.width
                        title: L10n.pick("暂无回调记录", "No callbacks yet")
                        note: L10n.pick("启用回调后，投递记录将显示在这里。", "Delivery history appears here after callbacks are enabled.")
                        icon: "⏱"
                    }
                    Repeater {
                        model: pageState.events
                        Item {
                            id: event
                            required property string title
                            required property string subtitle
                            required property string chip
                            width: parent ? parent.width : 0
                            height: 48
                            Column {
                                anchors.left: parent.left
                                anchors.right: eventChip.left
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    text: event.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: QelTheme.tokens.ink
                                }
                                Text {
                                    width: parent.width
                                    text: event.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: QelTheme.text.bodySmall.size
                                    color: Design.tones.inkSecondary
                                }
                            }
                            DeskChip {
                                id: eventChip
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                label: event.chip
                            }
                        }
                    }
                    Button {
                        objectName: "developerRefresh"
                        visible: pageState.allowed
                        flat: true
                        text: L10n.pick("刷新", "Refresh")
                        onClicked: pageState.load()
                    }
                }
            }
        }
    }
}
