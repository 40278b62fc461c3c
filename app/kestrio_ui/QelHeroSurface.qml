import QtQuick
import Velmora.Kit

// The brand-gradient panel. Its secondary and tertiary inks are re-tinted to stay readable on
// the gradient: children read `inkSecondary` and `inkTertiary` from here.
Item {
    id: root
    default property alias content: body.data
    property real padding: 16
    readonly property color inkSecondary: QelTheme.readableOnBrand(QelTheme.tokens.inkSecondary)
    readonly property color inkTertiary: QelTheme.readableOnBrand(QelTheme.tokens.inkTertiary)
    implicitHeight: body.childrenRect.height + 2 * padding

    QelShadow { anchors.fill: parent; radius: 16; shadows: QelTheme.tokens.cardShadow }
    QelShape {
        anchors.fill: parent
        radius: 16
        gradientColors: QelTheme.brandGradient.map(s => s.color)
        borderColor: QelTheme.tokens.hairline
        borderWidth: 0.6
    }
    Item { id: body; anchors.fill: parent; anchors.margins: root.padding }
}
