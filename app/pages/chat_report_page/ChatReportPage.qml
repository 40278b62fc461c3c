pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatReport

// A report about a user, with messages of the room picked as evidence; only the account, the
// reason and what was picked are sent.
Page {
    id: page
    objectName: "chatReportPage"
    property real userId: 0
    property real roomId: 0
    property real messageId: 0
    property string excerpt

    ChatReportPageState {
        id: pageState
        onCloseRequested: Views.popPage()
    }
    Component.onCompleted: pageState.setUp(page.userId, page.roomId, page.messageId, page.excerpt)

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("举报用户或消息", "Report user or message")
        canGoBack: true
        onBack: Views.popPage()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        // Dragging the list puts the keyboard away.
        onMovementStarted: forceActiveFocus()
        PageWidth {
            width: parent.width
            Column {
                id: column
                x: 16
                width: parent.width - 32
                topPadding: 16
                spacing: 0
                Text {
                    width: parent.width
                    text: L10n.pick("可举报骚扰、诈骗、垃圾信息、色情、暴力或其他侵犯权益的行为。举报不会通知被举报人。",
                                    "Report harassment, fraud, spam, sexual content, violence or other abuse. The reported person will not be notified.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Design.tones.inkSecondary
                }
                Item { width: 1; height: 16 }
                Text {
                    text: L10n.pick("举报原因", "Reason for report")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.labelLarge.size
                    color: QelTheme.scheme.onSurface
                    bottomPadding: 6
                }
                QelTextInput {
                    objectName: "reportReason"
                    inputKey: "reportReason"
                    width: parent.width
                    hint: L10n.pick("请描述遇到的问题", "Describe the issue")
                    minLines: 8
                    maxLines: 8
                    maxLength: 2000
                    hideCounter: true
                    enabled: pageState.editable
                    text: pageState.reason
                    onEdited: t => pageState.reason = t
                }
                Text {
                    objectName: "reportError"
                    visible: pageState.errorText.length > 0
                    leftPadding: 8
                    topPadding: 8
                    text: pageState.errorText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: QelTheme.scheme.error
                }
                Item { width: 1; height: 12; visible: pageState.roomId > 0 }
                Section {
                    visible: pageState.roomId > 0
                    width: parent.width
                    ListItem {
                        width: parent ? parent.width : 0
                        QelListRow {
                            objectName: "reportPickEvidence"
                            title: L10n.pick("选择聊天记录作为证据", "Choose chat messages as evidence")
                            subtitle: pageState.evidenceSubtitle
                            tappable: pageState.editable
                            onTapped: page.pickEvidence()
                            leading: IconDisc { icon: "☑"; size: 36 }
                        }
                    }
                    Repeater {
                        model: pageState.evidence
                        ListItem {
                            id: evidenceRow
                            required property evidenceValue modelData
                            width: parent ? parent.width : 0
                            QelListRow {
                                dense: true
                                title: ""
                                leading: Text { text: "❝"; textFormat: Text.PlainText; color: Design.tones.inkSecondary }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width
                                    text: evidenceRow.modelData.preview
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 4
                                    elide: Text.ElideRight
                                }
                                trailing: ToolButton {
                                    objectName: "reportRemoveEvidence"
                                    text: "✕"
                                    enabled: pageState.editable
                                    onClicked: pageState.removeEvidence(evidenceRow.modelData.messageId)
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 12 }
                Text {
                    width: parent.width
                    text: L10n.pick("仅提交举报对象、原因和你勾选的证据，不上传整段聊天记录。你也可以在用户资料菜单中加入黑名单，立即停止新的私聊消息和通话。",
                                    "Only the reported account, reason and evidence you choose are submitted. Your conversation history is not uploaded. You can also block the person from their profile to stop new direct messages and calls.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Design.tones.inkSecondary
                }
                Item { width: 1; height: 16 }
                QelSubmitButton {
                    objectName: "reportSubmit"
                    width: parent.width
                    label: L10n.pick("提交举报", "Submit report")
                    busy: pageState.busy
                    onPressed: pageState.submit()
                }
            }
        }
    }

    function pickEvidence() {
        // Made from its file: the sheet's host creates it, outside this file's context.
        const sheet = QelOverlays.showQelSheet(Qt.createComponent("EvidencePicker.qml"), { maxHeightFactor: 0.82, roomId: page.roomId,
                                                                  selected: pageState.evidenceIds })
        sheet.done.connect(v => { if (v) pageState.applyPicked(v) })
    }
}
