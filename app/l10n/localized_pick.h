#pragma once

#include "l10n/app_localizations.h"

#include <utility>

class QLocale;

namespace velmora {

bool isChineseLocale(const QLocale &locale);
// True when the application currently shows Chinese.
bool appShowsChinese();

// Chooses the Chinese or the English member of a pair by locale. Any type may be picked.
template <typename T> T localizedPick(const QLocale &locale, T zh, T en)
{
    return isChineseLocale(locale) ? std::move(zh) : std::move(en);
}
template <typename T> T localizedPick(const AppLocalizations &l10n, T zh, T en)
{
    return l10n.isChinese() ? std::move(zh) : std::move(en);
}
// By the application's current locale (code outside the view tree: tray, notifications,
// state classes).
template <typename T> T localizedPick(T zh, T en)
{
    return appShowsChinese() ? std::move(zh) : std::move(en);
}
// The texts as UTF-8 literals: by the current locale, by the given texts' language, or by a
// language already decided (`chinese`).
inline QString localizedPick(bool chinese, const char *zh, const char *en)
{
    return QString::fromUtf8(chinese ? zh : en);
}
inline QString localizedPick(const char *zh, const char *en)
{
    return localizedPick(appShowsChinese(), zh, en);
}
inline QString localizedPick(const AppLocalizations &l10n, const char *zh, const char *en)
{
    return localizedPick(l10n.isChinese(), zh, en);
}

} // namespace velmora
