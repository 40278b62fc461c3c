pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Conversation

// In place of the composer while messages are ticked: close, the count, and the batch
// actions; every button waits while a batch runs.
Rectangle {
    id: root
    objectName: "selectionBar"
    property ConversationPageState pageState
    implicitHeight: 56
    color: QelTheme.scheme.surface

    Rectangle { width: parent.width; height: 1; color: QelTheme.tokens.hairline }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        ToolButton {
            objectName: "selectionClose"
            text: "✕"
            enabled: !root.pageState.batchBusy
            onClicked: root.pageState.leaveSelection()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("已选择 ", "Selected ") + root.pageState.selectedCount
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Button {
            objectName: "selectionForward"
            flat: true
            text: L10n.pick("转发", "Forward")
            enabled: root.pageState.canForwardSelection
            onClicked: root.pageState.forwardSelected()
        }
        Button {
            objectName: "selectionRecall"
            flat: true
            text: L10n.pick("撤回", "Recall")
            enabled: root.pageState.canRecallSelection
            onClicked: root.pageState.recallSelected()
        }
        Button {
            objectName: "selectionDelete"
            flat: true
            text: L10n.pick("删除", "Delete")
            enabled: root.pageState.canDeleteSelection
            palette.buttonText: QelTheme.scheme.error
            onClicked: root.pageState.deleteSelected()
        }
    }
}
