pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Page background: the background colour with a soft accent glow across the top.
Rectangle {
    id: root
    default property alias content: body.data
    color: QelTheme.tokens.background

    QelRadialGlow {
        x: -40
        y: -80
        width: root.width + 80
        height: 260
        colors: [Qt.alpha(QelTheme.scheme.primary, QelTheme.tokens.dark ? 0.14 : 0.075),
                 Qt.alpha(QelTheme.scheme.secondary, QelTheme.tokens.dark ? 0.08 : 0.04),
                 Qt.alpha(QelTheme.tokens.background, 0)]
    }
    Item { id: body; anchors.fill: parent }
}
