pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n

// A password field: hidden with "•" until its eye button shows it; never corrected,
// suggested or capitalised. `newPassword` marks a new password (not the current one) for
// password managers.
QelTextInput {
    property bool newPassword: false
    obscure: true
    autocorrect: false
    enableSuggestions: false
    hideCounter: true
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
    toggleTooltip: hidden ? L10n.pick("显示密码", "Show password") : L10n.pick("隐藏密码", "Hide password")
}
