pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// The runner reports the task done: what was done, the goods actually paid, the files.
Page {
    id: page
    objectName: "deliverPage"
    property DeliverPageState pageState
    onPageStateChanged: if (pageState) pageState.closeRequested.connect(() => Views.popPage())

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("提交完成", "Report done")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        visible: page.pageState !== null
        Text {
            width: parent ? parent.width - 32 : 0
            text: page.pageState ? page.pageState.taskTitle : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        QelTextInput {
            objectName: "deliverNote"
            width: parent ? parent.width : 0
            label: L10n.pick("完成说明", "What was done")
            hint: page.pageState && page.pageState.online
                  ? L10n.pick("说明交付了什么、怎么使用；文件请作为附件上传", "What you deliver and how to use it; attach the files")
                  : L10n.pick("例如：快递已放在门口，取件码已用完", "For example: the parcels are at the door")
            maxLength: 2000
            maxLines: 10
            hideCounter: true
            onEdited: t => page.pageState.note = t
        }
        QelTextInput {
            objectName: "deliverGoodsCost"
            visible: page.pageState && page.pageState.hasGoods
            width: parent ? parent.width : 0
            label: L10n.pick("实际商品费", "Goods actually paid")
            supportText: page.pageState ? page.pageState.goodsLine : ""
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: page.pageState ? page.pageState.goodsCost : ""
            onEdited: t => { page.pageState.goodsCost = t; text = page.pageState.goodsCost }
        }
        Text {
            width: parent ? parent.width - 32 : 0
            text: page.pageState && page.pageState.online
                  ? L10n.pick("上传交付的文件或截图", "Attach the delivered files or screenshots")
                  : L10n.pick("上传现场照片或小票，方便发布人确认", "Add photos or the receipt so the poster can confirm")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.tones.inkSecondary
        }
        UploadField {
            id: files
            objectName: "deliverFiles"
            width: parent ? parent.width - 32 : 0
            purpose: "task"
            imagesOnly: false
            maxFiles: page.pageState ? page.pageState.maxFiles : 9
            Component.onCompleted: if (page.pageState) page.pageState.attachUploads(files.fieldState)
        }
        QelSubmitButton {
            objectName: "deliverSubmit"
            width: parent ? parent.width : 0
            label: L10n.pick("提交，等待确认", "Send for confirmation")
            busy: page.pageState ? page.pageState.busy : false
            onPressed: page.pageState.submit()
        }
    }
}
