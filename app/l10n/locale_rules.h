#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QLocale;

namespace velmora {

// The retired ISO 639 language subtags and their preferred replacements (IANA language
// subtag registry). A code without an entry is returned unchanged, lower-cased.
QString canonicalLanguageCode(const QString &languageCode);

// The mapped language code of a locale name: its first subtag ("zh-Hant-TW" -> "zh",
// "iw_IL" -> "he"); empty for an empty name.
QString languageCodeOf(const QString &localeName);
QString languageCodeOf(const QLocale &locale);

// The application's locale, "zh" or "en": the user's choice when there is one,
// otherwise the first system language that is Chinese or English, otherwise English.
QString resolveAppLanguage(const std::optional<QString> &userChoice, const QStringList &systemLanguages);

} // namespace velmora
