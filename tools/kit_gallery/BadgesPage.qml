import QtQuick
import QtQuick.Controls
import Velmora.Kit

Column {
    spacing: 14

    QelSectionHeader { text: "角标 Badges: 3, 99, 120, dot, text, none"; leftPadding: 0 }
    Row {
        spacing: 36
        Repeater {
            model: [{ count: 3 }, { count: 99 }, { count: 120 }, { count: 0, dot: true },
                    { text: "新 New" }, { count: 0 }, { count: 8, offset: Qt.point(-2, 2) }]
            QelBadge {
                required property var modelData
                count: modelData.count
                dot: modelData.dot === true
                offset: modelData.offset !== undefined ? modelData.offset : Qt.point(4, -4)
                Component.onCompleted: if (modelData.text !== undefined) text = modelData.text
                QelIconBadge { icon: "✉"; size: 40 }
            }
        }
        QelBadge {
            dot: true
            dotSize: 10
            color: QelTheme.tokens.success
            QelAvatar { name: "林"; seed: 3; size: 40 }
        }
    }

    QelSectionHeader { text: "图标块 Icon badges: each glyph picks its accent; sizes 32 to 44; tinted"; leftPadding: 0 }
    Row {
        spacing: 14
        Repeater {
            model: ["★", "✉", "⚙", "♥", "☎", "⌂", "✓", "♫"]
            QelIconBadge { required property string modelData; required property int index; icon: modelData; size: 32 + (index % 4) * 4 }
        }
        QelIconBadge { icon: "★"; size: 44; color: QelTheme.tokens.warning }
        QelIconBadge { icon: "♥"; size: 44; color: QelTheme.tokens.danger }
    }

    QelSectionHeader { text: "空状态 Empty states"; leftPadding: 0 }
    Row {
        spacing: 20
        QelCard {
            width: 440
            height: 330
            QelEmptyState {
                anchors.fill: parent
                icon: "✉"
                title: "暂无消息"
                message: "有新消息时会显示在这里。和附近的商家聊聊吧。"
                Button { text: "去发现 Explore" }
            }
        }
        QelCard {
            width: 440
            height: 330
            QelEmptyState {
                anchors.fill: parent
                icon: "⌂"
                title: "No saved addresses"
                message: "Addresses you add for errands and deliveries show up here."
            }
        }
    }
}
