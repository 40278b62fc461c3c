#pragma once

// The names the settings pages show for theme modes, palettes and languages.

#include "kestrio_ui/choice_value.h"
#include "state/settings/app_settings.h"

#include <QString>
#include <vector>

namespace velmora {

// "跟随系统" / "System", "浅色" / "Light", "深色" / "Dark".
QString themeModeLabel(QelThemeMode mode, bool chinese);
// A built-in palette's name; any other id ("custom") "自定义" / "Custom".
QString paletteLabel(const QString &id, bool chinese);
// The appearance row's value: the mode and the palette joined by " · ".
QString appearanceSummary(const AppSettings &settings, bool chinese);
// Every built-in palette and "custom" as choices: the id as value, the name as label.
ChoiceList paletteNames(bool chinese);

// The language choices in order: following the system (the empty code), Chinese, English.
struct LanguageOption {
    QString code;
    QString label;
};
std::vector<LanguageOption> languageOptions(bool chinese);
// The choice a stored locale selects: "" without one; "zh", "en", or the stored code as it is.
QString languageChoice(const AppSettings &settings);

} // namespace velmora
