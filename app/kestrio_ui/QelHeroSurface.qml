pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The brand-gradient panel. Kit views inside it draw their secondary and tertiary ink re-tinted
// to stay readable on the gradient (through QelInk); everything else keeps the theme's.
QelInkScope {
    id: root
    default property alias content: body.data
    property real padding: 16
    inkSecondary: QelTheme.readableOnBrand(QelTheme.tokens.inkSecondary)
    inkTertiary: QelTheme.readableOnBrand(QelTheme.tokens.inkTertiary)
    implicitHeight: body.childrenRect.height + 2 * padding

    QelShadow { anchors.fill: parent; radius: 16; shadows: QelTheme.tokens.cardShadow }
    QelShape {
        anchors.fill: parent
        radius: 16
        gradientColors: [QelTheme.brandGradient[0].color, QelTheme.brandGradient[1].color, QelTheme.brandGradient[2].color]
        borderColor: QelTheme.tokens.hairline
        borderWidth: 0.6
    }
    Item { id: body; anchors.fill: parent; anchors.margins: root.padding }
}
