import QtQuick
import QtQuick.Controls
import Velmora.Kit

Row {
    spacing: 20
    readonly property real columnWidth: (width - spacing) / 2

    Column {
        width: parent.columnWidth
        spacing: 16

        QelTextInput {
            width: parent.width
            label: "手机号 Mobile"
            hint: "请输入手机号"
            note: "We send a code to this number"
            icon: "☏"
            maxLength: 11
        }
        QelTextInput {
            width: parent.width
            label: "密码 Password"
            text: "secret123"
            obscure: true
            toggleTooltip: "Show password"
        }
        QelTextInput {
            width: parent.width
            label: "签名 Bio"
            text: "Multi-line text\nsecond line"
            maxLines: 4
            minLines: 2
            maxLength: 64
        }
        QelField {
            width: parent.width
            label: "Field with trailing"
            note: "A note under the field"
            trailing: Button { text: "Edit"; flat: true }
            TextField { width: parent.width; text: "inside a QelField" }
        }
    }

    Column {
        width: parent.columnWidth
        spacing: 16

        QelSearchField { width: parent.width; hint: "搜索 Search" }
        QelSearchField { width: parent.width; text: "with text shows clear" }
        QelCodeInput { width: parent.width; length: 6; text: "1234"; semanticLabel: "6-digit code"; Component.onCompleted: input.forceActiveFocus() }
        QelCodeInput { width: parent.width; length: 6; text: "98"; error: true; semanticLabel: "6-digit code" }
        QelSegmented {
            width: parent.width
            segments: [{ label: "全部 All", value: 0 }, { label: "未读 Unread", value: 1 }, { label: "群聊 Groups", value: 2 }]
            value: 1
        }
        QelPillBar {
            width: parent.width
            items: [{ label: "美食 Food", value: "food" }, { label: "跑腿 Errands", value: "errand" },
                    { label: "二手 Second-hand", value: "used" }, { label: "活动 Events", value: "event" }]
            selected: ["errand", "event"]
        }
        QelSubmitButton { width: parent.width; label: "登录 Sign in" }
        QelSubmitButton { width: parent.width; label: "Busy"; busy: true }
        QelSubmitButton { width: parent.width; label: "Disabled"; enabled: false }
    }
}
