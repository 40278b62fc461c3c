#pragma once

#include <QString>
#include <cstdint>

namespace velmora {

class AppLocalizations;

// Locale-aware date or time of an ICU skeleton ("Hm", "E", "MMMd", "yMMMd", "Md", "yMd")
// for a BCP 47 tag ("zh", "en-GB"), in local time.
QString formatSkeleton(const QString &localeTag, const QString &skeleton, std::int64_t msSinceEpoch);

// Chat and notice timelines: today "Hm"; "昨天 Hm"; within a week "E Hm"; this year
// "MMMd Hm"; else "yMMMd Hm". `nowMs` is injected so tests can pin the day.
QString chatTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds, std::int64_t nowMs);
QString chatTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds);
// Lists: the same ladder without a clock after a date, "Md" / "yMd" for older days; empty
// for a time no date-time can hold.
QString shortTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds, std::int64_t nowMs);
QString shortTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds);

// Errand, wallet and red packet times: "MMMd Hm" within the current local year, else
// "yMMMd Hm". Empty for a time no date-time can hold.
QString formatErrandTime(const QString &localeTag, std::int64_t unixSeconds, std::int64_t nowMs);
QString formatErrandTime(const QString &localeTag, std::int64_t unixSeconds);

// Chinese exactly when `l10n` is the Chinese class.
QString chatTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds,
                      std::int64_t nowMs);
QString chatTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds);
QString shortTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds,
                       std::int64_t nowMs);
QString shortTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds);

} // namespace velmora
