import QtQuick
import QtQuick.Controls
import Velmora.Kit

Row {
    spacing: 20
    readonly property real columnWidth: (width - spacing) / 2

    Column {
        width: parent.columnWidth
        spacing: 10

        QelSectionHeader { text: "列表项 List items" }
        QelListItem {
            width: parent.width
            standalone: true
            QelListRow { title: "单独的行 A row on its own card"; subtitle: "Not inside a group" }
        }
        QelGroup {
            width: parent.width
            QelListItem {
                hasLeading: true
                QelListRow {
                    title: "通知 Notifications"
                    leading: QelIconBadge { icon: "♪"; size: 34 }
                    trailing: Switch { checked: true }
                }
            }
            QelSelectRow {
                icon: "文"
                title: "语言 Language"
                value: "en"
                options: [{ value: "zh", label: "简体中文" }, { value: "en", label: "English" }]
                cancelLabel: "取消"
            }
            QelSelectRow {
                icon: "◔"
                title: "No matching value"
                value: "none"
                options: [{ value: "a", label: "A" }]
                cancelLabel: "Cancel"
            }
            QelSelectRow {
                title: "Disabled select row"
                value: "a"
                enabled: false
                options: [{ value: "a", label: "Option A" }]
                cancelLabel: "Cancel"
            }
        }

        QelSectionHeader { text: "下拉刷新 Pull to refresh" }
        QelRefresh {
            width: parent.width
            height: 120
            refreshing: true
            ListView {
                clip: true
                model: 6
                delegate: Text {
                    required property int index
                    padding: 8
                    text: "Row " + index
                    color: QelTheme.tokens.ink
                }
            }
        }
    }

    Column {
        width: parent.columnWidth
        spacing: 10

        QelSectionHeader { text: "滑动操作 Swipe actions" }
        QelSwipeGroup {
            width: parent.width
            height: swipes.height
            Column {
                id: swipes
                width: parent.width
                Repeater {
                    model: ["Closed row: drag left to open", "Open row, two actions", "Row without actions"]
                    QelSwipeActions {
                        id: swipeRow
                        required property int index
                        required property string modelData
                        width: swipes.width
                        height: 64
                        actions: index === 2 ? [] : [pin, remove]
                        QelSwipeAction { id: pin; label: "置顶 Pin"; icon: "★" }
                        QelSwipeAction { id: remove; label: "删除 Delete"; icon: "✕"; destructive: true }
                        Rectangle {
                            height: 64
                            color: QelTheme.scheme.surface
                            Text {
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                text: swipeRow.modelData
                                color: QelTheme.tokens.ink
                                font.pixelSize: QelTheme.text.bodyLarge.size
                            }
                            Rectangle { y: parent.height - height; width: parent.width; height: 0.5; color: QelTheme.comp.divider }
                        }
                        Timer {
                            interval: 50
                            running: swipeRow.index === 1
                            onTriggered: swipeRow.swipeState.openRow()
                        }
                    }
                }
            }
        }
    }
}
