pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// Everything of a task above its action bar; the blocks only its parties see come empty for
// anybody else.
Column {
    id: root
    property taskDetailValue detail
    property TaskFilesModel briefFiles
    property TaskFilesModel deliveryFiles
    property TaskFilesModel disputeFiles
    signal copyPhone(string number)
    signal callPhone(string number)
    spacing: 8

    component Caption: SectionLabel {}
    // A group lays its rows out from its edge: insets are paddings, not positions.
    component Muted: Text {
        width: parent ? parent.width : 0
        leftPadding: 16
        rightPadding: 16
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Design.tones.inkSecondary
    }
    component Rows: Repeater {
        delegate: WalletInfoRow {
            required property detailRowValue modelData
            width: parent ? parent.width : 0
            label: modelData.label
            value: modelData.value
        }
    }

    Section {
        width: root.width
        Item {
            width: parent ? parent.width : 0
            height: 52
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 10
                IconDisc { icon: root.detail.icon; size: 36 }
                Text {
                    Layout.fillWidth: true
                    text: root.detail.categoryTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Design.tones.inkSecondary
                }
                TaskStateChip {
                    objectName: "taskState"
                    label: root.detail.stateLabel
                    tone: root.detail.stateTone
                }
            }
        }
        TextEdit {
            objectName: "taskTitle"
            width: parent ? parent.width : 0
            leftPadding: 16
            rightPadding: 16
            text: root.detail.title
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            objectName: "taskReward"
            width: parent ? parent.width : 0
            leftPadding: 16
            rightPadding: 16
            text: root.detail.reward
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleLarge.size
            font.weight: Font.Bold
            color: QelTheme.scheme.error
        }
        Muted {
            visible: text.length > 0
            text: root.detail.goodsLine
        }
        Rows { model: root.detail.infoRows }
    }

    Caption { text: L10n.pick("任务描述", "Description") }
    Section {
        width: root.width
        TextEdit {
            objectName: "taskContent"
            width: parent ? parent.width : 0
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            text: root.detail.content
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: QelTheme.tokens.ink
        }
        TaskFiles {
            objectName: "briefFiles"
            visible: root.briefFiles && root.briefFiles.count > 0
            width: parent ? parent.width : 0
            files: root.briefFiles
        }
    }

    Caption { text: L10n.pick("任务双方", "People") }
    Section {
        width: root.width
        Repeater {
            model: root.detail.people
            delegate: Item {
                id: person
                required property personLineValue modelData
                width: parent ? parent.width : 0
                height: modelData.phoneRow ? phone.implicitHeight : line.implicitHeight + 16
                RowLayout {
                    id: line
                    visible: !person.modelData.phoneRow
                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 12
                    QelAvatar {
                        name: person.modelData.name
                        seed: person.modelData.userId
                        image: person.modelData.avatar
                        size: 40
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            width: parent.width
                            text: person.modelData.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            objectName: "personSubtitle"
                            width: parent.width
                            text: person.modelData.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: Design.tones.inkSecondary
                        }
                    }
                }
                WalletInfoRow {
                    id: phone
                    visible: person.modelData.phoneRow
                    width: parent.width
                    label: person.modelData.phoneLabel
                    value: person.modelData.phone
                    ToolButton {
                        text: "⧉"
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.pick("复制", "Copy")
                        onClicked: root.copyPhone(person.modelData.phone)
                    }
                    ToolButton {
                        text: "☎"
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.pick("打电话", "Call")
                        onClicked: root.callPhone(person.modelData.phone)
                    }
                }
            }
        }
        Row {
            visible: root.detail.waiting
            leftPadding: 16
            height: 44
            spacing: 10
            Text { anchors.verticalCenter: parent.verticalCenter; text: "⏳"; font.pixelSize: 18 }
            Text {
                objectName: "taskWaiting"
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("等待有人接单", "Waiting for someone to take it")
                color: Design.tones.inkSecondary
            }
        }
    }

    Caption { visible: root.detail.showDelivery; text: L10n.pick("完成情况", "Delivery") }
    Section {
        visible: root.detail.showDelivery
        width: root.width
        TextEdit {
            visible: text.length > 0
            width: parent ? parent.width : 0
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            text: root.detail.deliveryNote
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: QelTheme.tokens.ink
        }
        WalletInfoRow {
            visible: root.detail.goodsPaid.length > 0
            width: parent ? parent.width : 0
            label: L10n.pick("实际商品费", "Goods actually paid")
            value: root.detail.goodsPaid
        }
        TaskFiles {
            objectName: "deliveryFiles"
            visible: root.deliveryFiles && root.deliveryFiles.count > 0
            width: parent ? parent.width : 0
            files: root.deliveryFiles
        }
    }

    Caption { visible: root.detail.showMoney; text: L10n.pick("款项", "Money") }
    Section {
        visible: root.detail.showMoney
        width: root.width
        Rows { model: root.detail.moneyRows }
        Muted { text: root.detail.moneyNote; bottomPadding: 10 }
    }

    Caption { visible: root.detail.showDispute; text: L10n.pick("申诉", "Dispute") }
    Section {
        visible: root.detail.showDispute
        width: root.width
        Rows { model: root.detail.disputeRows }
        TaskFiles {
            visible: root.disputeFiles && root.disputeFiles.count > 0
            width: parent ? parent.width : 0
            files: root.disputeFiles
        }
        Rows { model: root.detail.decisionRows }
        Muted { visible: text.length > 0; text: root.detail.disputeNote; bottomPadding: 10 }
    }

    Caption { visible: root.detail.reviews.length > 0; text: L10n.pick("评价", "Reviews") }
    Section {
        visible: root.detail.reviews.length > 0
        width: root.width
        Repeater {
            model: root.detail.reviews
            delegate: Item {
                id: review
                required property reviewRowValue modelData
                width: parent ? parent.width : 0
                height: Math.max(44, texts.implicitHeight + 16)
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    Text {
                        text: review.modelData.stars
                        color: Design.tones.warning
                    }
                    Column {
                        id: texts
                        Layout.fillWidth: true
                        Text { text: review.modelData.title; color: QelTheme.tokens.ink; textFormat: Text.PlainText }
                        Text {
                            visible: text.length > 0
                            width: parent.width
                            text: review.modelData.content
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: Design.tones.inkSecondary
                        }
                    }
                }
            }
        }
    }
}
