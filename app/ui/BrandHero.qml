pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// The hero panel on the brand gradient. Secondary and tertiary texts inside read
// `inkSecondary` and `inkTertiary` from here so they stay readable on the gradient.
QelHeroSurface {
    readonly property color tonesInkSecondary: QelTheme.readableOnBrand(Design.tones.inkSecondary)
    readonly property color tonesInkTertiary: QelTheme.readableOnBrand(Design.tones.inkTertiary)
}
