pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatReport

// The evidence sheet: the room's newest stored messages, at most 20 ticked; Done closes the
// sheet with the picker, whose result replaces the report's evidence.
Item {
    id: root
    objectName: "evidencePicker"
    // Set by the sheet that holds this view.
    property var sheet: null
    implicitWidth: 540
    implicitHeight: 560

    EvidencePickerState { id: picker }
    Component.onCompleted: if (sheet && sheet.options) picker.open(sheet.options.roomId, sheet.options.selected)

    Column {
        id: head
        width: parent.width
        padding: 16
        spacing: 4
        Text {
            text: L10n.pick("选择聊天记录", "Choose messages")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.scheme.onSurface
        }
        Text {
            objectName: "evidenceCount"
            text: picker.countLine
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Design.tones.inkSecondary
        }
    }
    LoadingState {
        visible: !picker.loaded
        anchors.top: head.bottom
        anchors.topMargin: 40
        width: parent.width
    }
    EmptyState {
        objectName: "evidenceEmpty"
        visible: picker.loaded && picker.candidates.length === 0
        anchors.top: head.bottom
        anchors.topMargin: 24
        width: parent.width
        icon: "💬"
        title: L10n.pick("本机暂无可选的聊天记录", "No local messages to pick")
    }
    ListView {
        objectName: "evidenceList"
        visible: picker.loaded && picker.candidates.length > 0
        anchors.top: head.bottom
        anchors.bottom: done.top
        anchors.bottomMargin: 8
        width: parent.width
        clip: true
        model: picker.candidates
        delegate: ItemDelegate {
            id: candidate
            required property evidenceValue modelData
            required property int index
            objectName: "evidence-" + index
            width: ListView.view.width
            onClicked: picker.toggle(modelData.messageId)
            contentItem: Row {
                spacing: 12
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: candidate.modelData.selected ? QelTheme.scheme.primary : "transparent"
                    border.width: candidate.modelData.selected ? 0 : 1.5
                    border.color: Design.tones.inkSecondary
                    Text {
                        anchors.centerIn: parent
                        visible: candidate.modelData.selected
                        text: "✓"
                        textFormat: Text.PlainText
                        color: QelTheme.scheme.onPrimary
                        font.pixelSize: 12
                    }
                }
                Text {
                    width: candidate.width - 64
                    text: candidate.modelData.preview
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: QelTheme.scheme.onSurface
                }
            }
        }
    }
    Button {
        id: done
        objectName: "evidenceDone"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 32
        highlighted: true
        enabled: picker.loaded
        text: L10n.pick("确定", "Done")
        onClicked: if (root.sheet) root.sheet.finish(picker)
    }
}
