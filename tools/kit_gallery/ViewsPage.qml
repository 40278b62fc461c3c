import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui
import Velmora.Design

// The app's shared page pieces: the hero and mark, settings rows, the list and detail split,
// grouped fields and the rows of task files.
Row {
    spacing: 20
    readonly property real columnWidth: (width - spacing) / 2

    Column {
        width: parent.columnWidth
        spacing: 8

        BrandHero {
            id: hero
            width: parent.width
            padding: 16
            Row {
                spacing: 14
                BrandMark { size: 40 }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text { text: "栖木邻里 Qimu Linli"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
                    Text { text: "邻里生活，一站连接 · Your neighbourhood in one place"; font.pixelSize: QelTheme.text.bodySmall.size; color: hero.inkSecondary }
                }
            }
        }
        SectionLabel { text: "设置行 Settings rows" }
        GroupedRows {
            width: parent.width
            SettingsRow { title: "新消息通知 Notifications"; icon: "✉"; value: "已开启 On" }
            SettingsRow { title: "好友申请 Friend requests"; icon: "☺"; badge: "12" }
            SettingsRow { title: "版本更新 Updates"; icon: "⟳"; dot: true; value: "2.7.50" }
            SettingsRow { title: "清理缓存 Clear cache"; value: "36.2 MB" }
        }
        SectionLabel { text: "列表与详情 List and detail" }
        QelCard {
            width: parent.width
            height: 200
            ListDetailSplit {
                anchors.fill: parent
                anchors.margins: 1
                list: Column {
                    Repeater {
                        model: ["张三", "邻里互助群", "栖木便利店"]
                        Text { required property string modelData; padding: 12; text: modelData; font.pixelSize: 15; color: QelTheme.tokens.ink }
                    }
                }
                detail: Text { padding: 16; text: "选择一个会话 Pick a conversation"; color: QelTheme.tokens.inkSecondary; font.pixelSize: 15 }
            }
        }
    }

    Column {
        width: parent.columnWidth
        spacing: 8

        SectionLabel { text: "表单 Grouped fields" }
        GroupedRows {
            width: parent.width
            ListItem { LabeledField { horizontalPadding: 16; verticalPadding: 12; label: "群聊名称 Group name"; note: "最多 40 个字 Up to 40 characters"; TextField { placeholderText: "周末徒步 Weekend hike" } } }
            ListItem { LabeledField { horizontalPadding: 16; verticalPadding: 12; label: "群公告 Notice"; TextField { text: "周六早上八点集合" } } }
            ListItem { QelListRow { title: "仅群主可修改 Only the owner edits"; subtitle: "开启后其他成员不能修改群名" } }
            ListItem { QelListRow { title: "消息免打扰 Mute" } }
        }
        SectionLabel { text: "任务附件 Task files" }
        TaskFiles {
            width: parent.width
            files: TaskFilesModel {
                files: [{ id: 1, kind: "image", name: "现场照片 site-photo.jpg", size: 1536 },
                        { id: 2, kind: "file", name: "验收报告 acceptance-report.pdf", size: 2411724 }]
            }
        }
    }
}
