import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit

ColumnLayout {
    spacing: 12
    readonly property var tokenNames: ["background", "surface", "glass", "glassBorder", "hairline", "accent",
        "onAccent", "raised", "ink", "danger", "success", "warning", "inkSecondary", "inkTertiary", "accentSoft"]

    Label { text: "Tokens"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    Flow {
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            model: tokenNames
            Column {
                spacing: 4
                QelShape {
                    width: 96; height: 56
                    radius: 10
                    color: QelTheme.tokens[modelData]
                    borderColor: QelTheme.tokens.hairline
                    borderWidth: 1
                }
                Label { text: modelData; font.pixelSize: 11; color: QelTheme.tokens.inkSecondary }
                Label { text: String(QelTheme.tokens[modelData]); font.pixelSize: 11; color: QelTheme.tokens.inkTertiary }
            }
        }
    }
    Label { text: "Tone pairs"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    Row {
        spacing: 10
        Repeater {
            model: QelTheme.tokens.tonePairs
            QelShape {
                width: 64; height: 40
                radius: 8
                color: modelData.background
                Label { anchors.centerIn: parent; text: "Aa " + index; color: modelData.foreground; font.bold: true }
            }
        }
    }
    Label { text: "Brand gradient and palettes"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    QelShape {
        Layout.preferredWidth: 420
        Layout.preferredHeight: 90
        radius: 16
        gradientColors: QelTheme.brandGradient.map(s => s.color)
        Label { anchors.centerIn: parent; text: "栖木邻里 Qimu Linli"; font.pixelSize: 20; font.bold: true }
    }
    Row {
        spacing: 12
        Repeater {
            model: ["#ff5658e8", "#ff07c160", "#ff1677ff", "#ff00a3a3", "#ff8e5cf7", "#ffe8457a", "#fff07c1e", "#ff5b6472"]
            QelShape {
                required property string modelData
                width: 44; height: 44
                continuous: false
                radius: 22
                color: QelTheme.appearance.withSeed(modelData).tokens(QelTheme.dark).accent
                borderColor: QelTheme.tokens.hairline
                borderWidth: 0.7
            }
        }
    }
    Label { text: "Continuous corners (radius 4, 8, 14, 20, 28)"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    Row {
        spacing: 12
        Repeater {
            model: [4, 8, 14, 20, 28]
            QelShape {
                width: 90; height: 90
                radius: modelData
                color: QelTheme.tokens.accentSoft
                borderColor: QelTheme.tokens.accent
                borderWidth: 1.5
            }
        }
    }
}
