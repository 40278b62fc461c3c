#pragma once

// The scheduled messages page's pure decisions: the text limit, the state texts, how a time
// reads and which days the send-time dialog offers.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {
class ViewContext;
class Clock;
}

namespace velmora::scheduled_messages {

constexpr int kMaxRunes = 5000;
// Thirty days ahead, the farthest the service sends.
constexpr std::int64_t kAheadSeconds = 2'592'000;

// Code points of the trimmed text.
int textLength(const QString &text);
bool tooLong(const QString &text);
QString stateText(bool chinese, const QString &state);
// "2025-03-01 08:05", local time.
QString timeLabel(const QDateTime &time);
QString timeLabel(std::int64_t unixSeconds);

// The days of the date dialog: today up to the day 30 days from now.
struct DayRange {
    QDate first;
    QDate last;
};
DayRange sendDays(const QDateTime &now);

} // namespace velmora::scheduled_messages

namespace velmora {

// A date dialog and then a time dialog; the chosen local day at the chosen hour and minute
// (seconds 0), or none when either is dismissed. Without `initial`, five minutes from now.
QCoro::Task<std::optional<QDateTime>> pickSendTime(ViewContext context, Clock &clock,
                                                   std::optional<QDateTime> initial = std::nullopt);

} // namespace velmora
