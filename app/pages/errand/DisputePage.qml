pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// A dispute, or a further statement when the other side disputed first, with its evidence.
Page {
    id: page
    objectName: "disputePage"
    property DisputePageState pageState
    onPageStateChanged: if (pageState) pageState.closeRequested.connect(() => Views.popPage())
    readonly property bool further: pageState ? pageState.further : false

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: page.further ? L10n.pick("补充陈述", "Add statement") : L10n.pick("申诉", "Dispute")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        visible: page.pageState !== null
        Text {
            width: parent ? parent.width - 32 : 0
            text: page.further
                  ? L10n.pick("对方已经申诉。写下你的说明并附上凭证，平台会根据双方材料裁决。",
                              "The other side has disputed. Explain your side and add evidence; the platform decides from both.")
                  : L10n.pick("和对方沟通不成时再申诉。申诉后款项继续冻结，由平台查看双方陈述和凭证后裁决，每人只能陈述一次。",
                              "Dispute only when you can't agree with the other side. The money stays held while the platform reads both statements and the evidence. Each side states its case once.")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.tones.inkSecondary
        }
        QelTextInput {
            objectName: "disputeStatement"
            width: parent ? parent.width : 0
            label: L10n.pick("情况说明", "What happened")
            hint: L10n.pick("发生了什么、你希望怎么处理", "What happened and what you'd like done")
            maxLength: 1000
            maxLines: 12
            hideCounter: true
            onEdited: t => page.pageState.statement = t
        }
        UploadField {
            id: files
            objectName: "disputeFiles"
            width: parent ? parent.width - 32 : 0
            purpose: "task"
            imagesOnly: false
            maxFiles: page.pageState ? page.pageState.maxFiles : 9
            label: L10n.pick("添加凭证（图片或文件）", "Add evidence (pictures or files)")
            Component.onCompleted: if (page.pageState) page.pageState.attachUploads(files.fieldState)
        }
        QelSubmitButton {
            objectName: "disputeSubmit"
            width: parent ? parent.width : 0
            label: L10n.pick("提交申诉", "Send dispute")
            busy: page.pageState ? page.pageState.busy : false
            onPressed: page.pageState.submit()
        }
    }
}
