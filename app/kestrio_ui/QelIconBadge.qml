pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A tinted tile behind an icon glyph; the glyph's code point picks the accent pair.
Item {
    id: root
    property string icon
    property real size: 36
    property color color: "transparent" // transparent: tinted by the accent pair
    readonly property bool tinted: color.a > 0
    readonly property var accentPairs: [QelTheme.tokens.tonePairs[4], QelTheme.tokens.tonePairs[2],
        QelTheme.tokens.tonePairs[5], { background: Qt.alpha(QelTheme.tokens.danger, 0.14), foreground: QelTheme.tokens.danger },
        QelTheme.tokens.tonePairs[0], QelTheme.tokens.tonePairs[2]]
    readonly property var pair: accentPairs[QelLayout.iconAccentIndex(icon)]
    readonly property bool onWhite: Qt.colorEqual(QelTheme.scheme.onSurface, "white")
    readonly property color iconColor: onWhite ? "white" : (tinted ? color : pair.foreground)
    readonly property color tile: onWhite ? Qt.alpha("white", 0.16) : (tinted ? Qt.alpha(color, 0.14) : pair.background)
    implicitWidth: size
    implicitHeight: size

    QelShape {
        anchors.fill: parent
        radius: root.size * 0.3
        gradientColors: [Qt.tint(root.tile, Qt.alpha("white", QelTheme.tokens.dark ? 0.05 : 0.28)), root.tile]
        borderColor: root.onWhite ? Qt.alpha("white", 0.22) : Qt.alpha(root.iconColor, 0.12)
        borderWidth: 0.6
    }
    Text {
        anchors.centerIn: parent
        text: root.icon
        textFormat: Text.PlainText
        color: root.iconColor
        font.pixelSize: root.size * 0.5
    }
}
