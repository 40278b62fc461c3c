import QtQuick
import QtQuick.Controls
import Velmora.Kit

Item {
    implicitHeight: 400
    QelColorPickerLabels {
        id: labels
        hueLabel: "色相 Hue"; saturationLabel: "饱和度 Saturation"; toneLabel: "色阶 Tone"
        cancelLabel: "取消 Cancel"; applyLabel: "应用 Apply"; sampleText: "Aa 示例文字"
    }
    Text { text: "The colour picker sheet, opened from #FF5658E8"; color: QelTheme.tokens.inkSecondary }
    Component.onCompleted: QelOverlays.showColorPicker("#FF5658E8", labels)
}
