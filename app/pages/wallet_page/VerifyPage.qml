pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// Identity verification: the request's state, or the notice on identity data and, once it
// is agreed to, the form.
Page {
    id: page
    objectName: "verifyPage"

    VerifyPageState {
        id: pageState
        onCloseRequested: Views.popPage()
        onScrollRequested: field => form.reveal(field)
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("实名认证", "Identity verification")
        canGoBack: true
        onBack: Views.popPage()
    }

    LoadingState {
        visible: pageState.view === VerifyPageState.Loading
        anchors.fill: parent
    }
    Column {
        visible: pageState.view === VerifyPageState.Failed
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.pick("加载失败", "Couldn't load")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            color: QelTheme.tokens.ink
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: pageState.loadError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Design.tones.inkSecondary
        }
        Button {
            objectName: "verifyRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.load()
        }
    }
    EmptyState {
        objectName: "verifyApproved"
        visible: pageState.view === VerifyPageState.Approved
        anchors.fill: parent
        icon: "✔"
        title: pageState.verifiedTitle
        message: L10n.pick("可以接单和提现。如需修改身份信息，请联系平台。",
                           "You can take tasks and withdraw. Contact the platform to change your identity details.")
    }
    EmptyState {
        objectName: "verifyPending"
        visible: pageState.view === VerifyPageState.Pending
        anchors.fill: parent
        icon: "⌛"
        title: L10n.pick("认证资料正在审核", "Your details are being reviewed")
        message: L10n.pick("平台一般会在 1 个工作日内处理，请耐心等待。", "Reviews usually take up to one working day.")
    }

    ScrollColumn {
        objectName: "verifyNotice"
        visible: pageState.view === VerifyPageState.Notice
        anchors.fill: parent
        sideMargin: 20
        Text {
            text: L10n.pick("实名认证信息处理说明", "Identity verification data")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            text: L10n.pick("姓名、身份证号码及正反面照片属于敏感个人信息。霁川市栖木软件开发有限公司仅为核验发布、接单或提现资格、防止冒用及处理相关争议而接收，由有权限的人员审核，不向普通联系人或公开内容展示。提交及审核记录按功能需要和适用法定期限保存；可通过设置→隐私中心联系我们或申请注销。拒绝不影响文字通信及浏览等无关功能。同意前不会选取或上传证件照片。",
                            "Your name, ID number and ID photos are sensitive data. The operator uses them to verify posting, service or withdrawal eligibility, prevent impersonation and resolve disputes, with restricted staff access. They are not public. Retention follows necessity and applicable legal periods. Contact us through Settings → Privacy center. Refusing does not affect unrelated messaging or browsing. No ID photo is selected or uploaded before you agree.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.4
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
        }
        QelSubmitButton {
            objectName: "verifyAgree"
            label: L10n.pick("单独同意处理实名信息，继续", "Agree to identity-data processing")
            onPressed: pageState.agree()
        }
        Button {
            objectName: "verifyDecline"
            flat: true
            text: L10n.pick("暂不认证，返回", "Return without verification")
            onClicked: Views.popPage()
        }
    }

    // Shown only once agreed: nothing can be picked before.
    ScrollColumn {
        id: form
        objectName: "verifyForm"
        visible: pageState.view === VerifyPageState.Form
        anchors.fill: parent
        function reveal(field) {
            const target = [nameField, idField, frontBox, backBox][field]
            if (!target)
                return
            const at = target.mapToItem(form.contentItem, 0, 0).y - form.height * 0.2
            scrollAnimation.to = Math.max(0, Math.min(at, form.contentHeight - form.height))
            scrollAnimation.restart()
        }
        NumberAnimation {
            id: scrollAnimation
            target: form
            property: "contentY"
            duration: 250
            easing.type: Easing.OutCubic
        }
        QelCard {
            visible: pageState.rejectedText.length > 0
            Text {
                objectName: "verifyRejected"
                width: parent ? parent.width : 0
                padding: 14
                text: pageState.rejectedText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.danger
            }
        }
        Text {
            text: L10n.pick("接单和提现需要实名认证。填写与身份证一致的信息，并上传身份证人像面和国徽面照片。",
                            "Taking tasks and withdrawing need a verified identity. Enter the details as on your ID card and add photos of both sides.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Design.tones.inkSecondary
        }
        QelTextInput {
            id: nameField
            objectName: "verifyName"
            inputKey: "verifyName"
            label: L10n.pick("真实姓名", "Legal name")
            maxLength: 30
            hideCounter: true
            enabled: !pageState.busy
            errorText: pageState.nameError
            text: pageState.name
            onEdited: t => pageState.name = t
        }
        QelTextInput {
            id: idField
            objectName: "verifyIdNumber"
            inputKey: "verifyIdNumber"
            label: L10n.pick("身份证号", "ID number")
            supportText: L10n.pick("末位 X 可直接输入；小写 x 和全角 Ｘ 会自动转换",
                                   "A final x or full-width X is normalized automatically")
            hideCounter: true
            autocorrect: false
            enableSuggestions: false
            capitalizeCharacters: true
            enabled: !pageState.busy
            errorText: pageState.idNumberError
            text: pageState.idNumber
            onEdited: t => {
                pageState.editIdNumber(t, idField.input.cursorPosition)
                if (idField.input.text !== pageState.idNumber)
                    idField.input.text = pageState.idNumber
                idField.input.cursorPosition = pageState.idCaret
            }
        }
        Column {
            id: frontBox
            spacing: 6
            Text {
                text: pageState.frontLabel
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
            Rectangle {
                width: parent.width
                implicitHeight: front.implicitHeight + 24
                height: implicitHeight
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: QelTheme.tokens.hairline
                enabled: !pageState.busy
                UploadField {
                    id: front
                    objectName: "verifyFront"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    purpose: "verify"
                    maxFiles: 1
                    imagesOnly: true
                    label: L10n.pick("上传人像面", "Add photo side")
                    Component.onCompleted: pageState.attachUploads(VerifyPageState.FrontField, front.fieldState)
                }
            }
            Text {
                objectName: "verifyFrontError"
                visible: pageState.frontError.length > 0
                width: parent.width
                text: pageState.frontError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font.pixelSize: QelTheme.text.bodySmall.size
                color: QelTheme.tokens.danger
            }
        }
        Column {
            id: backBox
            spacing: 6
            Text {
                text: pageState.backLabel
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
            Rectangle {
                width: parent.width
                implicitHeight: back.implicitHeight + 24
                height: implicitHeight
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: QelTheme.tokens.hairline
                enabled: !pageState.busy
                UploadField {
                    id: back
                    objectName: "verifyBack"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    purpose: "verify"
                    maxFiles: 1
                    imagesOnly: true
                    label: L10n.pick("上传国徽面", "Add emblem side")
                    Component.onCompleted: pageState.attachUploads(VerifyPageState.BackField, back.fieldState)
                }
            }
            Text {
                objectName: "verifyBackError"
                visible: pageState.backError.length > 0
                width: parent.width
                text: pageState.backError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font.pixelSize: QelTheme.text.bodySmall.size
                color: QelTheme.tokens.danger
            }
        }
        Text {
            text: L10n.pick("照片只用于平台人工审核，私密保存，不会展示给其他用户。",
                            "The photos are stored privately, used only for the platform's review and never shown to other users.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: Design.tones.inkSecondary
        }
        Text {
            objectName: "verifySubmitError"
            visible: pageState.submitError.length > 0
            text: pageState.submitError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.danger
        }
        QelSubmitButton {
            objectName: "verifySubmit"
            label: L10n.pick("提交认证", "Send for verification")
            busy: pageState.busy
            onPressed: pageState.submit()
        }
    }
}
