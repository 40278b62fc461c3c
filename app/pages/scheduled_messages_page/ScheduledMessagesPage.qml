pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ScheduledMessages

// "My scheduled messages" of one room: a new scheduled text, and the room's schedules with
// their states; pending ones offer send now, change time and cancel.
Page {
    id: page
    objectName: "scheduledMessagesPage"
    property real roomId: 0
    property string initialText: ""
    property QtObject listener: null

    ScheduledMessagesPageState {
        id: pageState
        roomId: page.roomId
        initialText: page.initialText
        listener: page.listener
        Component.onCompleted: start()
        onTextChanged: if (field.text !== text) field.text = text
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("我的定时消息", "My scheduled messages")
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "schedulesRefresh"
                text: "⟳"
                enabled: !pageState.busy
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("刷新", "Refresh")
                onClicked: pageState.reload()
            }
        ]
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 12
        Text {
            text: L10n.pick("文字消息会在设定时间由服务器发出，App 关闭也能发送，最长30天。发送前内容保存在服务器，发出或取消后即清除。",
                            "Text messages are sent by the server at the chosen time, even if the app is closed, up to 30 days ahead. The text is stored on the server until it is sent or cancelled, then deleted.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Design.tones.inkSecondary
        }
        Item { height: 4 }
        LabeledField {
            label: L10n.pick("新建定时消息", "New scheduled message")
            note: pageState.lengthError
            trailing: Text {
                objectName: "scheduleCounter"
                text: pageState.counter
                font.pixelSize: 12
                color: pageState.lengthError.length > 0 ? QelTheme.scheme.error : Design.tones.inkSecondary
            }
            TextArea {
                id: field
                objectName: "scheduleText"
                width: parent ? parent.width : 0
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: QelTheme.text.bodyLarge.size
                height: Math.min(Math.max(implicitHeight, 2 * font.pixelSize * 1.5 + 20), 5 * font.pixelSize * 1.5 + 20)
                onTextChanged: pageState.text = text
                background: Rectangle {
                    radius: 10
                    color: QelTheme.scheme.surface
                    border.width: 1
                    border.color: pageState.lengthError.length > 0 ? QelTheme.scheme.error : QelTheme.tokens.hairline
                }
            }
        }
        ListItem {
            objectName: "scheduleSendAt"
            hasLeading: true
            QelListRow {
                title: L10n.pick("发送时间", "Send at")
                subtitle: pageState.sendAtLabel
                tappable: true
                enabled: !pageState.busy
                onTapped: pageState.chooseSendAt()
                leading: Text { text: "🕒"; font.pixelSize: 20 }
            }
        }
        QelSubmitButton {
            objectName: "scheduleSubmit"
            label: L10n.pick("定时发送", "Schedule message")
            enabled: pageState.canSchedule
            busy: pageState.busy
            onPressed: pageState.schedule()
        }
        Rectangle { height: 1; color: QelTheme.tokens.hairline }
        FailureState {
            visible: !pageState.failure.isNull
            height: visible ? 200 : 0
            failure: pageState.failure
            retry: () => pageState.reload()
        }
        LoadingState {
            visible: !pageState.loaded && pageState.failure.isNull
            height: visible ? 120 : 0
        }
        Repeater {
            model: pageState.schedules
            QelCard {
                id: card
                required property int index
                required property real scheduleId
                required property string title
                required property string subtitle
                required property bool pending
                objectName: "schedule-" + index
                height: rowTexts.implicitHeight + 24
                Column {
                    id: rowTexts
                    x: 16
                    y: 12
                    width: parent.width - 32 - (menu.visible ? menu.width : 0)
                    spacing: 4
                    Text {
                        width: parent.width
                        text: card.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        objectName: "scheduleState-" + card.index
                        width: parent.width
                        text: card.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                }
                QelMenuButton {
                    id: menu
                    objectName: "scheduleMenu-" + card.index
                    visible: card.pending
                    enabled: !pageState.busy
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "⋯"
                    tooltip: L10n.pick("更多", "More")
                    items: [
                        QelMenuEntry { label: L10n.pick("立即发送", "Send now"); value: "now" },
                        QelMenuEntry { label: L10n.pick("修改时间", "Change time"); value: "reschedule" },
                        QelMenuEntry { label: L10n.pick("取消", "Cancel"); value: "cancel" }
                    ]
                    onSelected: (value) => pageState.act(card.scheduleId, value)
                }
            }
        }
    }
}
