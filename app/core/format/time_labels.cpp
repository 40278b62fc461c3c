/*
 * Turns epoch times into short date and clock labels in the device's local time, worded for a
 * given locale. A label call first rejects seconds outside the range a date-time can hold, then
 * stepOf picks how near the time is, and formatSkeleton renders the fields that step asks for.
 * Rendering goes through a per-thread cache of ICU formatters. The overloads without nowMs read
 * the clock, and those taking AppLocalizations reduce it to a Chinese flag, so all end in the same
 * few functions. Message times are in seconds while nowMs is in milliseconds.
 */
#include "core/format/time_labels.h"

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <map>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

namespace velmora {

namespace {

// Both types hold UTF-16 units, so the buffer is copied as it is; the explicit length means no
// terminator is needed.
QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Pattern generators are costly to build; formatters are per thread because ICU
// formatters are not safe to share across threads.
const icu::SimpleDateFormat *formatterFor(const QString &localeTag, const QString &skeleton)
{
    // Entries are never removed, so a returned pointer stays valid until its thread ends. It must
    // not be handed to another thread.
    thread_local std::map<std::pair<QString, QString>, std::unique_ptr<icu::SimpleDateFormat>> cache;
    const auto key = std::make_pair(localeTag, skeleton);
    if (auto it = cache.find(key); it != cache.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(localeTag.toStdString(), status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the root
        // locale stands in for a malformed tag.
        status = U_ZERO_ERROR;
        locale = icu::Locale::getRoot();
    }
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Failures are not cached: the next call with the same key tries again.
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString skel(reinterpret_cast<const char16_t *>(skeleton.utf16()),
                                  int32_t(skeleton.size()));
    // The skeleton names only the wanted fields; the generator supplies the locale's order and
    // punctuation, so "yMMMd" becomes "MMM d, y" in English.
    const icu::UnicodeString pattern = generator->getBestPattern(skel, status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return cache.emplace(key, std::move(format)).first->second.get();
}

enum class Step { today, yesterday, thisWeek, thisYear, older };

// Tests run from nearest to farthest and the first match wins, so on 2 January a time from 29
// December is thisWeek, not older. A future time beyond today matches neither yesterday nor
// thisWeek and falls to the year test.
Step stepOf(std::int64_t unixSeconds, std::int64_t nowMs)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const QDateTime time = QDateTime::fromSecsSinceEpoch(unixSeconds);
    const QDate day = time.date();
    // Local calendar days count, not elapsed hours: 23:50 seen at 00:10 is yesterday after only
    // twenty minutes.
    if (day == now.date())
        return Step::today;
    if (day == QDateTime::fromMSecsSinceEpoch(nowMs - 24LL * 3600 * 1000).date())
        return Step::yesterday;
    // Cannot overflow, because callers check labelledTime first.
    const std::int64_t ms = unixSeconds * 1000;
    // Exactly seven days ago already fails this test.
    if (ms < nowMs && nowMs - ms < 7LL * 24 * 3600 * 1000)
        return Step::thisWeek;
    if (day.year() == now.date().year())
        return Step::thisYear;
    return Step::older;
}

QString yesterdayText(bool chinese)
{
    return chinese ? QStringLiteral("昨天") : QStringLiteral("Yesterday");
}

} // namespace

QString formatSkeleton(const QString &localeTag, const QString &skeleton, std::int64_t msSinceEpoch)
{
    const icu::SimpleDateFormat *format = formatterFor(localeTag, skeleton);
    if (!format)
        return {};
    icu::UnicodeString out;
    // UDate is a double; label times reach at most 8.64e15 ms, below 2^53, so they convert
    // exactly.
    format->format(static_cast<UDate>(msSinceEpoch), out);
    return fromIcu(out);
}

// Beyond what a date-time holds (100,000,000 days either side of the epoch) a label is empty
// rather than failing or showing a wrapped date.
static bool labelledTime(std::int64_t unixSeconds)
{
    constexpr std::int64_t kLimit = 100'000'000LL * 86'400;
    // Compared in seconds, before callers multiply by 1000, since that product could overflow for
    // extreme input.
    return unixSeconds <= kLimit && unixSeconds >= -kLimit;
}

QString chatTimeLabel(bool chinese, const QString &tag, std::int64_t unixSeconds, std::int64_t nowMs)
{
    if (!labelledTime(unixSeconds))
        return {};
    const std::int64_t ms = unixSeconds * 1000;
    const QString clock = formatSkeleton(tag, QStringLiteral("Hm"), ms);
    switch (stepOf(unixSeconds, nowMs)) {
    case Step::today:
        return clock;
    case Step::yesterday:
        // The word follows the Chinese flag while the clock follows the tag, so the caller must
        // keep the two in agreement.
        return yesterdayText(chinese) + QLatin1Char(' ') + clock;
    case Step::thisWeek:
        return formatSkeleton(tag, QStringLiteral("E"), ms) + QLatin1Char(' ') + clock;
    case Step::thisYear:
        return formatSkeleton(tag, QStringLiteral("MMMd"), ms) + QLatin1Char(' ') + clock;
    case Step::older:
        break;
    }
    return formatSkeleton(tag, QStringLiteral("yMMMd"), ms) + QLatin1Char(' ') + clock;
}

QString chatTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds)
{
    // The clock is read once, so every part of the label is judged against the same moment.
    return chatTimeLabel(chinese, localeTag, unixSeconds, QDateTime::currentMSecsSinceEpoch());
}

// Uses stepOf like chatTimeLabel, so a list and its chat agree on the day, but yesterday is the
// bare word and dates use a numeric month.
QString shortTimeLabel(bool chinese, const QString &tag, std::int64_t unixSeconds, std::int64_t nowMs)
{
    if (!labelledTime(unixSeconds))
        return {};
    const std::int64_t ms = unixSeconds * 1000;
    switch (stepOf(unixSeconds, nowMs)) {
    case Step::today:
        return formatSkeleton(tag, QStringLiteral("Hm"), ms);
    case Step::yesterday:
        return yesterdayText(chinese);
    case Step::thisWeek:
        return formatSkeleton(tag, QStringLiteral("E"), ms);
    case Step::thisYear:
        return formatSkeleton(tag, QStringLiteral("Md"), ms);
    case Step::older:
        break;
    }
    return formatSkeleton(tag, QStringLiteral("yMd"), ms);
}

QString shortTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds)
{
    return shortTimeLabel(chinese, localeTag, unixSeconds, QDateTime::currentMSecsSinceEpoch());
}

QString formatErrandTime(const QString &tag, std::int64_t unixSeconds, std::int64_t nowMs)
{
    constexpr std::int64_t kLimit = 100'000'000LL * 86'400;
    if (unixSeconds > kLimit || unixSeconds < -kLimit)
        return {};
    const std::int64_t ms = unixSeconds * 1000;
    // Only the local year decides, with no today or yesterday step: on 1 January, a time from the
    // evening before is already shown with its year.
    const bool thisYear = QDateTime::fromSecsSinceEpoch(unixSeconds).date().year() ==
                          QDateTime::fromMSecsSinceEpoch(nowMs).date().year();
    return formatSkeleton(tag, thisYear ? QStringLiteral("MMMd") : QStringLiteral("yMMMd"), ms) +
           QLatin1Char(' ') + formatSkeleton(tag, QStringLiteral("Hm"), ms);
}

QString formatErrandTime(const QString &localeTag, std::int64_t unixSeconds)
{
    return formatErrandTime(localeTag, unixSeconds, QDateTime::currentMSecsSinceEpoch());
}

QString chatTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds,
                      std::int64_t nowMs)
{
    return chatTimeLabel(l10n.isChinese(), localeTag, unixSeconds, nowMs);
}

QString chatTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds)
{
    return chatTimeLabel(l10n.isChinese(), localeTag, unixSeconds);
}

QString shortTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds,
                       std::int64_t nowMs)
{
    return shortTimeLabel(l10n.isChinese(), localeTag, unixSeconds, nowMs);
}

QString shortTimeLabel(const AppLocalizations &l10n, const QString &localeTag, std::int64_t unixSeconds)
{
    return shortTimeLabel(l10n.isChinese(), localeTag, unixSeconds);
}

} // namespace velmora
