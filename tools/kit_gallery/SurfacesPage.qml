import QtQuick
import QtQuick.Controls
import Velmora.Kit

Row {
    spacing: 20
    readonly property real columnWidth: (width - spacing) / 2

    Column {
        width: parent.columnWidth
        spacing: 10

        QelSectionHeader { text: "卡片 Cards" }
        QelCard {
            width: parent.width
            padding: 14
            Column {
                spacing: 4
                Text { text: "普通卡片 Plain card"; font.pixelSize: QelTheme.text.bodyLarge.size; font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
                Text { text: "No press feedback, hairline border, card shadow"; font.pixelSize: QelTheme.text.bodyMedium.size; color: QelTheme.tokens.inkSecondary }
            }
        }
        QelCard {
            width: parent.width
            padding: 14
            tappable: true
            Column {
                spacing: 4
                Text { text: "可点按卡片 Tappable card"; font.pixelSize: QelTheme.text.bodyLarge.size; font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
                Text { text: "Scales to 0.985 and dims to 0.88 while pressed"; font.pixelSize: QelTheme.text.bodyMedium.size; color: QelTheme.tokens.inkSecondary }
            }
        }
        QelCard {
            width: parent.width
            padding: 14
            color: QelTheme.tokens.accentSoft
            Text { text: "自定义填充 Custom fill (accentSoft)"; font.pixelSize: QelTheme.text.bodyLarge.size; color: QelTheme.tokens.ink }
        }

        QelSectionHeader { text: "英雄面板 Hero surface" }
        QelHeroSurface {
            id: hero
            width: parent.width
            padding: 18
            Column {
                spacing: 6
                Text { text: "栖木邻里 Qimu Linli"; font.pixelSize: 20; font.weight: Font.Bold; color: QelTheme.tokens.ink }
                Text { text: "Secondary ink re-tinted for the gradient"; font.pixelSize: QelTheme.text.bodyMedium.size; color: hero.inkSecondary }
                Text { text: "Tertiary ink re-tinted for the gradient"; font.pixelSize: QelTheme.text.bodySmall.size; color: hero.inkTertiary }
            }
        }

        QelSectionHeader { text: "Section header with a long caption that is cut off at the end of the line" ; width: parent.width }
    }

    Column {
        width: parent.columnWidth
        spacing: 10

        QelSectionHeader { text: "分组 Group" }
        QelGroup {
            width: parent.width
            usesSpacing: true
            GalleryRow { icon: "★"; title: "收藏 Favourites"; value: "12" }
            GalleryRow { icon: "⚙"; title: "设置 Settings" }
            GalleryRow { title: "Row without a leading icon"; value: "Off" }
            Item {
                property bool spaced: true
                width: parent.width
                height: 44
                TextField { anchors.fill: parent; anchors.leftMargin: 16; anchors.rightMargin: 16; placeholderText: "A spaced form field" }
            }
            GalleryRow { icon: "✉"; title: "消息通知 Notifications" }
        }

        QelSectionHeader { text: "逐行卡片 Card rows" }
        Column {
            width: parent.width
            QelCardRow { width: parent.width; index: 0; count: 3; hasLeading: true; GalleryRow { icon: "☎"; title: "第一行 First row" } }
            QelCardRow { width: parent.width; index: 1; count: 3; GalleryRow { title: "第二行 Middle row, no icon" } }
            QelCardRow { width: parent.width; index: 2; count: 3; hasLeading: true; GalleryRow { icon: "⌂"; title: "第三行 Last row" } }
        }
        QelCardRow {
            width: parent.width
            index: 0
            count: 1
            GalleryRow { title: "单独一行 A run of one row" }
        }
    }
}
