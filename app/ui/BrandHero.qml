import QtQuick
import Velmora.Kit

// The hero panel on the brand gradient. Secondary and tertiary texts inside read
// `inkSecondary` and `inkTertiary` from here so they stay readable on the gradient.
QelHeroSurface {
    readonly property color tonesInkSecondary: QelTheme.readableOnBrand(QelTheme.tones.inkSecondary || QelTheme.tokens.inkSecondary)
    readonly property color tonesInkTertiary: QelTheme.readableOnBrand(QelTheme.tones.inkTertiary || QelTheme.tokens.inkTertiary)
}
