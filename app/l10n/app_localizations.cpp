/*
 * Turns a locale into one of two concrete text classes. Both lookups first reduce their argument
 * to a mapped language code, so region and script play no part: "en_GB" and "en" give the same
 * class. The caller owns the returned object.
 */
#include "l10n/app_localizations.h"

#include "l10n/locale_rules.h"

#include <QLocale>

namespace velmora {

AppLocalizations::~AppLocalizations() = default;

bool AppLocalizations::isChinese() const noexcept
{
    // The answer comes from the concrete type, not from the stored locale name.
    return dynamic_cast<const AppLocalizationsZh *>(this) != nullptr;
}

UnsupportedLocaleError::UnsupportedLocaleError(const QString &locale)
    : std::runtime_error(QStringLiteral("AppLocalizations failed to load the unsupported locale \"%1\"; "
                                        "the supported locales are en and zh")
                             .arg(locale)
                             .toStdString()),
      m_locale(locale)
{
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &localeName)
{
    const QString language = languageCodeOf(localeName);
    if (language == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (language == QLatin1String("zh"))
        return std::make_unique<AppLocalizationsZh>();
    // There is no fallback to English here. AppLocale passes only results of resolveAppLanguage(),
    // which are "zh" or "en", so it does not reach this throw.
    throw UnsupportedLocaleError(localeName);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    const QString language = languageCodeOf(locale);
    if (language == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (language == QLatin1String("zh"))
        return std::make_unique<AppLocalizationsZh>();
    throw UnsupportedLocaleError(locale.name());
}

} // namespace velmora
