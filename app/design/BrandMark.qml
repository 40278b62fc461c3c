pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The product mark: a rounded square on a diagonal gradient from the primary colour toward
// the secondary one, with vertical equalizer bars in the centre.
Item {
    id: root
    property real size: 40
    implicitWidth: size
    implicitHeight: size

    QelShadow { anchors.fill: parent; radius: root.size * 0.3; shadows: QelTheme.tokens.cardShadow }
    QelShape {
        anchors.fill: parent
        radius: root.size * 0.3
        gradientColors: [QelTheme.scheme.primary,
            Qt.tint(QelTheme.scheme.primary, Qt.alpha(QelTheme.scheme.secondary, 0.55))]
        borderColor: Qt.alpha("white", 0.22)
        borderWidth: 0.8
    }
    // The rounded graphic-equalizer glyph: four bars at half the mark's size.
    Row {
        id: bars
        objectName: "brandMarkBars"
        anchors.centerIn: parent
        readonly property real glyph: root.size * 0.5
        readonly property real bar: glyph / 7
        spacing: bar
        height: glyph
        Repeater {
            model: [0.55, 1.0, 0.75, 0.4]
            Rectangle {
                required property real modelData
                anchors.bottom: parent.bottom
                width: bars.bar
                height: bars.glyph * modelData
                radius: width / 2
                color: QelTheme.scheme.onPrimary
            }
        }
    }
}
