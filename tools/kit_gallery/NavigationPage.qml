import QtQuick
import QtQuick.Controls
import Velmora.Kit

Column {
    spacing: 14

    component Dests: QtObject {
        property list<QelDestination> list: [
            QelDestination { glyph: QelIcon.Chat; selectedGlyph: QelIcon.ChatFilled; label: "消息 Chats"; count: 120 },
            QelDestination { glyph: QelIcon.People; selectedGlyph: QelIcon.PeopleFilled; label: "联系人 Contacts"; count: 2 },
            QelDestination { glyph: QelIcon.Explore; selectedGlyph: QelIcon.ExploreFilled; label: "同城 City"; dot: true },
            QelDestination { icon: "□"; selectedIcon: "■"; label: "我 Me" }
        ]
    }
    Dests { id: dests }

    QelSectionHeader { text: "应用栏 App bar" }
    QelAppBar {
        width: parent.width
        title: "设置 Settings"
        canGoBack: true
        actions: QelMenuButton {
            tooltip: "More"
            glyph: "⋯"
            items: [QelMenuEntry { label: "Scan"; value: 1 }, QelMenuEntry { label: "Add friend"; value: 2 }]
        }
    }

    QelSectionHeader { text: "标签栏 Tab bar (narrow windows)" }
    Item {
        width: 420
        height: 80
        QelTabBar {
            anchors.fill: parent
            destinations: dests.list
            selectedIndex: 1
        }
    }

    QelSectionHeader { text: "侧边栏 Rail (wide windows)" }
    QelAdaptiveScaffold {
        width: parent.width
        height: 300
        destinations: dests.list
        selectedIndex: 2
        railLeading: QelAvatar { name: "Lin"; seed: 3; size: 40 }
        Rectangle {
            color: QelTheme.tokens.background
            Text { anchors.centerIn: parent; text: "Body"; color: QelTheme.tokens.inkSecondary }
        }
    }
}
