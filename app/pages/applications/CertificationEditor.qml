pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// The certification materials: name, avatar, licence and operating city, with save, submit
// and the recertification request; every record the service answers goes back to the page.
Panel {
    id: root
    objectName: "certificationEditor"
    property ApplicationCertificationPageState page: null
    title: L10n.pick("认证资料", "Certification materials")

    CertificationEditorState {
        id: editor
        page: root.page
        onLicenseChanged: if (editor.licenseOpen && !root.licenseShown) root.showLicense()
    }
    property bool licenseShown: false

    function showOperatingCityPicker() {
        const sheet = QelOverlays.showQelSheet(Qt.createComponent("OperatingCityPicker.qml"),
                                               { maxWidth: 760, maxHeightFactor: 0.78, editor: editor })
        sheet.done.connect(v => { if (v !== undefined && v !== null) editor.chooseCity(v) })
    }
    function showLicense() {
        root.licenseShown = true
        const dialog = QelOverlays.showQelDialog([{ label: L10n.pick("关闭", "Close"), value: 0, tone: "normal" }],
                                                 L10n.pick("营业执照", "Business license"), "", licenseContent)
        dialog.done.connect(() => { root.licenseShown = false; editor.closeLicense() })
    }

    Component {
        id: licenseContent
        Item {
            width: parent ? parent.width : 276
            height: 200
            Image {
                objectName: "licenseImage"
                anchors.fill: parent
                visible: editor.licenseImage !== ""
                source: editor.licenseImage
                cache: false
                asynchronous: true
                sourceSize.width: 1200
                fillMode: Image.PreserveAspectFit
            }
            Text {
                anchors.centerIn: parent
                visible: editor.licenseImage === ""
                text: L10n.pick("照片无法显示", "The photo cannot be shown")
                color: QelTheme.tokens.inkSecondary
            }
        }
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 12
        Text {
            visible: editor.mode !== 0
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: editor.mode === 1 ? L10n.pick("审核完成前不能修改认证资料。", "Materials stay locked until the review is finished.")
                                    : L10n.pick("需要所有者或管理员办理认证资料。", "An owner or admin submits the certification materials.")
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.inkSecondary
        }
        Column {
            visible: editor.mode === 0
            width: parent ? parent.width : 0
            spacing: 12
            Row {
                width: parent.width
                spacing: 16
                QelAvatar {
                    size: 72
                    name: editor.name
                    seed: editor.avatarSeed
                    // The picked picture's preview, else the stored avatar through the avatar loader.
                    image: editor.avatarSource !== "" ? editor.avatarSource
                                                      : Design.avatarSource(editor.avatarUrl, size, Screen.devicePixelRatio)
                }
                LabeledField {
                    width: parent.width - 88
                    label: L10n.pick("应用号名称", "Application name")
                    QelTextInput {
                        inputKey: "certificationName"
                        width: parent ? parent.width : 0
                        maxLength: 30
                        enabled: editor.canEdit && !editor.busy
                        text: editor.name
                        onEdited: value => editor.name = value
                    }
                }
            }
            QelListRow {
                objectName: "certificationCity"
                visible: editor.canEdit && editor.hasCities
                width: parent.width
                title: L10n.pick("运营城市", "Operating city")
                subtitle: editor.cityLabel !== "" ? editor.cityLabel : L10n.pick("请选择省份和城市", "Choose a province and city")
                tappable: !editor.busy
                onTapped: root.showOperatingCityPicker()
            }
            Text {
                visible: editor.canEdit && !editor.hasCities
                text: L10n.pick("暂无可选运营城市。", "No operating city is open yet.")
                color: QelTheme.tokens.inkSecondary
            }
            Text {
                objectName: "certificationLicenseLine"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: editor.licenseLine
                color: QelTheme.tokens.ink
            }
            Text {
                visible: !editor.owner
                text: L10n.pick("营业执照只能由所有者上传。", "Only the owner can upload the license.")
                color: QelTheme.tokens.inkSecondary
            }
            Text {
                objectName: "certificationMissing"
                visible: editor.missingText !== ""
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: editor.missingText
                color: Design.tones.warning
            }
            Text {
                visible: editor.showsRecertifyNote
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.pick("修改名称、头像、营业执照或运营城市并保存后，才能提交重新认证。",
                                "Change the name, avatar, license or city, then submit the recertification.")
                color: QelTheme.tokens.inkSecondary
            }
            Flow {
                width: parent.width
                spacing: 8
                Button {
                    objectName: "certificationRecertify"
                    visible: editor.showsRequestRecertification
                    enabled: !editor.busy
                    text: L10n.pick("申请重新认证", "Request recertification")
                    onClicked: editor.requestRecertification()
                }
                Button {
                    objectName: "certificationAvatar"
                    visible: editor.canEdit
                    enabled: !editor.busy
                    text: editor.hasAvatar ? L10n.pick("更换头像", "Change avatar") : L10n.pick("上传头像", "Upload avatar")
                    onClicked: editor.pickAvatar()
                }
                Button {
                    objectName: "certificationLicense"
                    visible: editor.showsLicenseUpload
                    enabled: !editor.busy
                    text: editor.licenseOnFile ? L10n.pick("更换营业执照", "Replace license")
                                               : L10n.pick("上传营业执照", "Upload license")
                    onClicked: editor.pickLicense()
                }
                Button {
                    objectName: "certificationViewLicense"
                    visible: editor.showsViewLicense
                    enabled: !editor.busy
                    text: L10n.pick("查看执照", "View license")
                    onClicked: editor.viewLicense()
                }
                Button {
                    objectName: "certificationSave"
                    visible: editor.canEdit
                    enabled: editor.canSave
                    text: L10n.pick("保存资料", "Save materials")
                    onClicked: editor.save()
                }
                Button {
                    objectName: "certificationSubmit"
                    visible: editor.showsSubmit
                    enabled: editor.canSubmit
                    highlighted: true
                    text: editor.held ? L10n.pick("提交重新认证", "Submit recertification")
                                      : L10n.pick("提交认证审核", "Submit certification")
                    onClicked: editor.submit()
                }
            }
        }
        QelProgress {
            width: parent ? parent.width : 0
            visible: editor.busy
        }
    }
}
