pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Appearance

// Theme mode, theme and bubble colours and the reading options (the kit's appearance section
// with four rows of ours), then resetting them. Every change applies to the whole app at once.
Page {
    id: page
    objectName: "appearancePage"
    AppearancePageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("外观", "Appearance")
        canGoBack: true
        onBack: Views.popPage()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: 8
                QelAppearanceSection {
                    width: parent.width
                    appearance: pageState.appearance
                    themeMode: pageState.themeMode
                    customColor: pageState.customColor
                    onChanged: next => pageState.changeAppearance(next)
                    onThemeModePicked: mode => pageState.setThemeMode(mode)
                    labels: QelAppearanceLabels {
                        modeLabel: L10n.pick("显示模式", "Mode")
                        systemLabel: L10n.pick("跟随系统", "System")
                        lightLabel: L10n.pick("浅色", "Light")
                        darkLabel: L10n.pick("深色", "Dark")
                        themeColorLabel: L10n.pick("主题色", "Theme color")
                        themeColorHint: L10n.pick("主题色会自动调整深浅，保证文字清晰可读。",
                                                  "Colors are adjusted automatically to keep text readable.")
                        customLabel: L10n.pick("自定义", "Custom")
                        bubblesLabel: L10n.pick("聊天气泡", "Chat bubbles")
                        followsThemeLabel: L10n.pick("跟随主题色", "Follows theme color")
                        paletteNames: pageState.paletteNames
                        pickerLabels: QelColorPickerLabels {
                            hueLabel: L10n.pick("色相", "Hue")
                            saturationLabel: L10n.pick("饱和度", "Saturation")
                            toneLabel: L10n.pick("色阶", "Tone")
                            cancelLabel: L10n.pick("取消", "Cancel")
                            applyLabel: L10n.pick("应用", "Apply")
                            sampleText: "Aa 示例文字"
                        }
                        previewIncoming: L10n.pick("今晚一起吃饭吗？", "Dinner tonight?")
                        previewOutgoing: L10n.pick("好呀，七点见", "Sure, 7pm")
                        previewPrimary: L10n.pick("主要按钮", "Primary")
                        previewDone: L10n.pick("已完成", "Done")
                        previewFailed: L10n.pick("失败", "Failed")
                        accessibilityLabel: L10n.pick("无障碍与阅读", "Accessibility & reading")
                        colorVisionLabel: L10n.pick("色弱友好配色", "Color-vision friendly")
                        standardLabel: L10n.pick("标准", "Standard")
                        redGreenLabel: L10n.pick("红绿色弱", "Red–green")
                        blueYellowLabel: L10n.pick("蓝黄色弱", "Blue–yellow")
                        highContrastLabel: L10n.pick("高对比度", "High contrast")
                        highContrastHint: L10n.pick("加深文字与分隔线", "Darker text and separators")
                        reduceTransparencyLabel: L10n.pick("降低透明度", "Reduce transparency")
                        reduceTransparencyHint: L10n.pick("关闭毛玻璃，改用不透明背景", "No blur or translucent fills")
                        pureBlackLabel: L10n.pick("纯黑深色", "True black")
                        pureBlackHint: L10n.pick("深色模式使用纯黑背景，更省电", "Pure black backgrounds in dark mode")
                        cancelLabel: L10n.pick("取消", "Cancel")
                        colorVisionHint: L10n.pick("色弱友好配色会替换红色、绿色等状态颜色，并保留图标提示。",
                                                   "Color-vision friendly swaps the status colors and keeps the icons.")
                    }

                    SwitchRow {
                        objectName: "appearance-reduce-motion"
                        width: parent ? parent.width : 0
                        title: L10n.pick("减弱动态效果", "Reduce motion")
                        subtitle: L10n.pick("减少缩放与滑动动画", "Less scale and slide animation")
                        checked: pageState.reduceMotion
                        onFlipped: on => pageState.setReduceMotion(on)
                    }
                    SwitchRow {
                        objectName: "appearance-bold-text"
                        width: parent ? parent.width : 0
                        title: L10n.pick("粗体文字", "Bold text")
                        subtitle: L10n.pick("文字使用更粗的字重", "Heavier text weights everywhere")
                        checked: pageState.boldText
                        onFlipped: on => pageState.setBoldText(on)
                    }
                    SwitchRow {
                        objectName: "appearance-haptics"
                        width: parent ? parent.width : 0
                        title: L10n.pick("触感反馈", "Haptic feedback")
                        subtitle: L10n.pick("轻触、录制与操作时的振动", "Vibration on taps, recording and actions")
                        checked: pageState.haptics
                        onFlipped: on => pageState.setHaptics(on)
                    }
                    SettingsRow {
                        objectName: "appearance-font-size"
                        width: parent ? parent.width : 0
                        title: L10n.pick("字体大小", "Font size")
                        icon: "A"
                        value: pageState.fontSizeValue
                        onTapped: pageState.openFontSize()
                    }
                }
                Item { width: 1; height: 24 }
                Button {
                    objectName: "appearanceReset"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: L10n.pick("恢复默认外观", "Reset appearance")
                    onClicked: pageState.reset()
                }
            }
        }
    }
}
