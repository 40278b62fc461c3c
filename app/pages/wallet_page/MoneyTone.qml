pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// The colour of a money text's tone (0 default, 1 success, 2 warning, 3 secondary, 4 error,
// 5 primary).
QtObject {
    function of(tone: int): color {
        switch (tone) {
        case 1: return Design.tones.success
        case 2: return Design.tones.warning
        case 3: return Design.tones.inkSecondary
        case 4: return QelTheme.scheme.error
        case 5: return QelTheme.scheme.primary
        default: return QelTheme.tokens.ink
        }
    }
}
