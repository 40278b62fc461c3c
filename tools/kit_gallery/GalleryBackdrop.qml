import QtQuick
import Velmora.Kit

// A page-like scene behind overlay demos, so barriers and glass read as they do in the app.
Column {
    width: parent ? parent.width : 900
    spacing: 10
    QelSectionHeader { text: "聊天 Chats"; leftPadding: 0 }
    Repeater {
        model: [{ n: "张三", m: "明天下午三点见", s: 1 }, { n: "栖木便利店", m: "您的订单已送达", s: 2 },
                { n: "Zoe", m: "See you at the community garden", s: 3 }, { n: "邻里互助群", m: "[图片]", s: 4 },
                { n: "李四", m: "好的，谢谢！", s: 5 }, { n: "物业服务", m: "本周六停水通知", s: 0 }]
        QelCard {
            required property var modelData
            width: parent.width
            height: 70
            QelAvatar { x: 14; anchors.verticalCenter: parent.verticalCenter; size: 44; name: modelData.n; seed: modelData.s }
            Column {
                x: 72; anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text { text: modelData.n; font.pixelSize: QelTheme.text.bodyLarge.size; font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
                Text { text: modelData.m; font.pixelSize: QelTheme.text.bodyMedium.size; color: QelTheme.tokens.inkSecondary }
            }
        }
    }
}
