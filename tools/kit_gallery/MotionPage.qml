import QtQuick
import QtQuick.Controls
import Velmora.Kit

Row {
    spacing: 20
    readonly property real columnWidth: (width - spacing) / 2

    Column {
        width: parent.columnWidth
        spacing: 10

        QelSectionHeader { text: "按压反馈 Pressable"; leftPadding: 0 }
        Row {
            spacing: 12
            QelPressable {
                tappable: true
                haptic: true
                pressedScale: 0.94
                QelShape {
                    width: 150; height: 48; radius: 14
                    color: QelTheme.tokens.accent
                    Text { anchors.centerIn: parent; text: "按住 Press me"; color: QelTheme.tokens.onAccent; font.weight: Font.DemiBold }
                }
            }
            QelPressable {
                feedbackOnly: true
                QelShape {
                    width: 150; height: 48; radius: 14
                    color: QelTheme.tokens.accentSoft
                    borderColor: QelTheme.tokens.hairline
                    borderWidth: 0.6
                    Text { anchors.centerIn: parent; text: "Feedback only"; color: QelTheme.tokens.ink }
                }
            }
        }

        QelSectionHeader { text: "加载 Spinners and progress"; leftPadding: 0 }
        Row {
            spacing: 18
            QelSpinner { size: 20; strokeWidth: 2.5; anchors.verticalCenter: parent.verticalCenter }
            QelSpinner { size: 36; strokeWidth: 3 }
            QelShape {
                width: 48; height: 48; radius: 14
                color: QelTheme.tokens.accent
                QelSpinner { anchors.centerIn: parent; size: 20; strokeWidth: 2.2; color: QelTheme.tokens.onAccent }
            }
            QelSpinner { size: 36; strokeWidth: 3; value: 0.65 }
        }
        Column {
            width: parent.width
            spacing: 12
            QelProgress { width: parent.width; value: 0.3 }
            QelProgress { width: parent.width; value: 0.75; color: QelTheme.tokens.success }
            QelProgress { width: parent.width }
            QelProgress { width: parent.width; value: 1; barHeight: 6 }
        }

        QelSectionHeader { text: "氛围背景 Ambient background"; leftPadding: 0 }
        Rectangle {
            width: parent.width
            height: 250
            color: "transparent"
            border.color: QelTheme.tokens.hairline
            border.width: 1
            QelAmbientBackground {
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                Text {
                    x: 16; y: 16
                    text: "A soft accent glow across the top"
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
            }
        }
    }

    Column {
        width: parent.columnWidth
        spacing: 10

        QelSectionHeader { text: "玻璃 Glass over a busy backdrop (no blur)"; leftPadding: 0 }
        Item {
            width: parent.width
            height: 300
            // Stripes behind the glass show that nothing is blurred.
            Grid {
                anchors.fill: parent
                columns: 12
                Repeater {
                    model: 12 * 8
                    Rectangle {
                        required property int index
                        width: parent.width / 12
                        height: 300 / 8
                        color: (index + Math.floor(index / 12)) % 2 ? "#FFE8457A" : "#FF1677FF"
                    }
                }
            }
            QelGlass {
                x: 20; y: 20
                width: parent.width - 40
                blur: 28
                radius: 20
                padding: 16
                shadows: QelTheme.tokens.overlayShadow
                Text { width: parent.width; wrapMode: Text.Wrap; text: "默认玻璃 Default glass fill and border"; font.pixelSize: QelTheme.text.bodyLarge.size; color: QelTheme.tokens.ink }
            }
            QelGlass {
                x: 20; y: 110
                width: parent.width - 40
                blur: 24
                radius: 16
                padding: 14
                color: "#CC1E1F29"
                borderColor: "#28FFFFFF"
                Text { width: parent.width; wrapMode: Text.Wrap; text: "Toast glass: the same dark look in both themes"; color: "white"; font.pixelSize: 15 }
            }
            QelGlass {
                x: 20; y: 190
                width: (parent.width - 52) / 2
                height: 90
                radius: 45
                continuous: false
                color: Qt.alpha(QelTheme.tokens.accent, 0.55)
                Text { anchors.centerIn: parent; text: "Stadium"; color: "white"; font.weight: Font.DemiBold }
            }
            QelGlass {
                x: parent.width / 2 + 6; y: 190
                width: (parent.width - 52) / 2
                height: 90
                radius: 20
                color: QelTheme.scheme.surface
                QelBackdropBlur {
                    anchors.centerIn: parent
                    Text { text: "Opaque fill"; color: QelTheme.tokens.ink }
                }
            }
        }
    }
}
