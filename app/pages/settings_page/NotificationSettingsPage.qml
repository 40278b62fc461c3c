import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Settings

// The alert switches as stored, the permission row, and the connection and sync log.
Page {
    id: page
    objectName: "notificationSettingsPage"
    NotificationSettingsPageState {
        id: pageState
        onSyncLogOpened: text => logDialog.createObject(page, { text: text })
    }

    // A row with a subtitle that opens something.
    component ChevronRow: ListItem {
        id: chevronRow
        property string title
        property string subtitle
        signal tapped()
        QelListRow {
            title: chevronRow.title
            subtitle: chevronRow.subtitle
            tappable: true
            onTapped: chevronRow.tapped()
            trailing: QelIcon { glyph: QelIcon.ChevronRight; size: 20; color: QelInk.secondary }
        }
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("新消息通知", "New message notifications")
        canGoBack: true
        onBack: Views.popPage()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: 16
                Section {
                    width: parent.width
                    SwitchRow {
                        objectName: "notify"
                        width: parent ? parent.width : 0
                        title: L10n.pick("接收新消息通知", "Receive notifications")
                        checked: pageState.notify
                        onFlipped: on => pageState.setNotify(on)
                    }
                    ChevronRow {
                        objectName: "notifyPermission"
                        width: parent ? parent.width : 0
                        title: L10n.pick("系统通知权限", "System notification permission")
                        subtitle: L10n.pick("用于消息、来电及服务提醒；由你主动授权。",
                                            "Allow message, call and service alerts when you choose.")
                        onTapped: pageState.requestPermission()
                    }
                    SwitchRow {
                        objectName: "preview"
                        width: parent ? parent.width : 0
                        enabled: pageState.dependentsEnabled
                        title: L10n.pick("通知显示消息详情", "Show message details")
                        subtitle: pageState.previewSubtitle
                        checked: pageState.preview
                        onFlipped: on => pageState.setPreview(on)
                    }
                    SwitchRow {
                        objectName: "sound"
                        width: parent ? parent.width : 0
                        enabled: pageState.dependentsEnabled
                        title: L10n.pick("声音", "Sound")
                        checked: pageState.sound
                        onFlipped: on => pageState.setSound(on)
                    }
                    SwitchRow {
                        objectName: "importantAlerts"
                        width: parent ? parent.width : 0
                        enabled: pageState.dependentsEnabled
                        title: L10n.pick("重要提醒", "Important reminders")
                        subtitle: L10n.pick("应用在后台时显示系统横幅；关闭时仅播放声音、闪烁任务栏",
                                            "Show system banners in the background. When off, use sound and taskbar flashing only.")
                        checked: pageState.importantAlerts
                        onFlipped: on => pageState.setImportantAlerts(on)
                    }
                }
                Item { width: 1; height: 12 }
                Section {
                    width: parent.width
                    ChevronRow {
                        objectName: "syncLogRow"
                        width: parent ? parent.width : 0
                        title: L10n.pick("连接与同步日志", "Connection and sync log")
                        subtitle: L10n.pick("收不到提醒或消息不同步时，复制这里的内容发给开发者",
                                            "If alerts or messages go missing, copy this and send it to the developer")
                        onTapped: pageState.openSyncLog()
                    }
                }
            }
        }
    }

    // The log in a dialog that Copy leaves open; Done closes it.
    Component {
        id: logDialog
        Popup {
            id: popup
            objectName: "syncLogDialog"
            property string text
            parent: Overlay.overlay
            modal: true
            dim: true
            padding: 0
            anchors.centerIn: parent
            width: Math.min(560, (parent ? parent.width : 600) - 48)
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            background: Item {}
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.36) }
            Component.onCompleted: open()
            onClosed: destroy()
            contentItem: AppDialog {
                title: L10n.pick("连接与同步日志", "Connection and sync log")
                appActions: [
                    { label: L10n.pick("复制", "Copy"), tone: "normal", onPressed: () => pageState.copySyncLog(popup.text) },
                    { label: L10n.pick("完成", "Done"), tone: "primary", onPressed: () => popup.close() }
                ]
                Flickable {
                    id: logView
                    objectName: "syncLogText"
                    width: parent ? parent.width : 300
                    height: (page.Window.window ? page.Window.window.height : 600) / 2
                    contentHeight: logText.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    // Starts at the end: the newest lines.
                    Component.onCompleted: contentY = Math.max(0, contentHeight - height)
                    TextEdit {
                        id: logText
                        width: logView.width
                        text: popup.text
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: QelTheme.tokens.ink
                        selectionColor: QelTheme.comp.selection
                    }
                }
            }
        }
    }
}
