import QtQuick
import QtQuick.Controls
import Velmora.Kit

Row {
    id: page
    spacing: 20
    property qelAppearance appearance
    property int mode: QelTheme.System
    QelAppearanceLabels {
        id: labels
        modeLabel: "显示模式"; systemLabel: "跟随系统"; lightLabel: "浅色"; darkLabel: "深色"
        themeColorLabel: "主题色"; themeColorHint: "主题色会自动调整深浅，保证文字清晰可读。"
        customLabel: "自定义"; bubblesLabel: "聊天气泡"; followsThemeLabel: "跟随主题色"
        paletteNames: [{ value: "indigo", label: "靛紫" }, { value: "green", label: "清新绿" },
                       { value: "ocean", label: "海蓝" }, { value: "teal", label: "青碧" },
                       { value: "violet", label: "紫罗兰" }, { value: "rose", label: "玫瑰" },
                       { value: "orange", label: "暖橙" }, { value: "graphite", label: "石墨" }]
        pickerLabels: QelColorPickerLabels { hueLabel: "色相"; saturationLabel: "饱和度"; toneLabel: "色阶"
            cancelLabel: "取消"; applyLabel: "应用"; sampleText: "Aa 示例文字" }
        previewIncoming: "今晚一起吃饭吗？"; previewOutgoing: "好呀，七点见"; previewPrimary: "主要按钮"
        previewDone: "已完成"; previewFailed: "失败"; accessibilityLabel: "无障碍与阅读"
        colorVisionLabel: "色弱友好配色"; standardLabel: "标准"; redGreenLabel: "红绿色弱"; blueYellowLabel: "蓝黄色弱"
        highContrastLabel: "高对比度"; highContrastHint: "加深文字与分隔线"
        reduceTransparencyLabel: "降低透明度"; reduceTransparencyHint: "关闭毛玻璃，改用不透明背景"
        pureBlackLabel: "纯黑深色"; pureBlackHint: "深色模式使用纯黑背景，更省电"; cancelLabel: "取消"
        colorVisionHint: "色弱友好配色会替换红色、绿色等状态颜色，并保留图标提示。"
    }
    QelAppearanceSection {
        width: 440
        appearance: page.appearance
        themeMode: page.mode
        labels: labels
        onChanged: a => page.appearance = a
        onThemeModePicked: m => page.mode = m
    }
    QelAppearanceSection {
        width: 440
        appearance: page.appearance.withSeed("#FF2A9D8F").withBubble("#FFE76F51").toggled("pure-black", true)
        themeMode: QelTheme.Dark
        labels: labels
    }
}
