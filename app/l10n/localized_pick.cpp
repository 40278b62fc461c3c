/*
 * Answers whether Chinese applies, for a given locale or for the application's current language.
 */
#include "l10n/localized_pick.h"

#include "l10n/app_locale.h"
#include "l10n/locale_rules.h"

#include <QLocale>

namespace velmora {

bool isChineseLocale(const QLocale &locale)
{
    return languageCodeOf(locale) == QLatin1String("zh");
}

bool appShowsChinese()
{
    return AppLocale::instance().isChinese();
}

} // namespace velmora
