/*
 * Converts HTTP dates to epoch milliseconds and back, and works out from such a time how far the
 * server's clock is from the local one. parseHttpDate() picks a layout by the comma and the number
 * of fields, then leaves the time of day and the calendar check to build(). Text that fits no
 * layout gives none, not an error.
 */
#include "core/api/http_date.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <cmath>

namespace velmora {

namespace {

int monthOf(const QByteArray &name)
{
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == months[i])
            return i + 1;
    }
    // Zero stands for an unknown name; the comparison is case-sensitive, so "nov" is unknown too.
    return 0;
}

bool isDigits(const QByteArray &s, int len)
{
    if (s.size() != len)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The digit checks come first because toInt() alone would accept a sign or give 0 for junk. QDate
// and QTime then refuse values out of range, such as 30 Feb or second 60.
std::optional<qint64> build(int year, int month, int day, const QByteArray &hms)
{
    const QList<QByteArray> t = hms.split(':');
    if (t.size() != 3 || !isDigits(t[0], 2) || !isDigits(t[1], 2) || !isDigits(t[2], 2))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(t[0].toInt(), t[1].toInt(), t[2].toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

std::optional<qint64> parseHttpDate(const QByteArray &raw)
{
    const QByteArray text = raw.trimmed();
    const QList<QByteArray> parts = text.simplified().split(' ');
    if (text.contains(',')) {
        const int comma = text.indexOf(',');
        // This part is split without folding inner spaces, so a doubled space adds an empty field
        // and the text is refused.
        const QList<QByteArray> rest = text.mid(comma + 1).trimmed().split(' ');
        if (rest.size() == 5 && rest[4] == "GMT") {
            // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
            const int month = monthOf(rest[1]);
            if (!isDigits(rest[0], 2) || month == 0 || !isDigits(rest[2], 4))
                return std::nullopt;
            return build(rest[2].toInt(), month, rest[0].toInt(), rest[3]);
        }
        if (rest.size() == 3 && rest[2] == "GMT") {
            // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
            const QList<QByteArray> d = rest[0].split('-');
            if (d.size() != 3 || !isDigits(d[0], 2) || !isDigits(d[2], 2) || monthOf(d[1]) == 0)
                return std::nullopt;
            int year = d[2].toInt();
            // Two-digit years turn at 70: 94 becomes 1994 and 37 becomes 2037.
            year += year < 70 ? 2000 : 1900;
            return build(year, monthOf(d[1]), d[0].toInt(), rest[1]);
        }
        return std::nullopt;
    }
    // asctime: "Sun Nov  6 08:49:37 1994"
    if (parts.size() == 5) {
        // The fields come from simplified(), which folds the padding before a one-digit day; "Nov
        // 6" still gives one month and one day field. The weekday is not checked against the date.
        const int month = monthOf(parts[1]);
        const QByteArray &day = parts[2];
        if (month == 0 || day.isEmpty() || day.size() > 2 || !isDigits(day, day.size()) ||
            !isDigits(parts[4], 4))
            return std::nullopt;
        return build(parts[4].toInt(), month, day.toInt(), parts[3]);
    }
    return std::nullopt;
}

QByteArray formatHttpDate(qint64 msSinceEpoch)
{
    static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc());
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Fixed English tables keep the names independent of the locale. dayOfWeek() and month() count
    // from 1, hence the subtraction.
    return QByteArray(days[d.dayOfWeek() - 1]) + ", " + QByteArray::number(d.day()).rightJustified(2, '0') +
           ' ' + months[d.month() - 1] + ' ' + QByteArray::number(d.year()).rightJustified(4, '0') + ' ' +
           t.toString(QStringLiteral("HH:mm:ss")).toLatin1() + " GMT";
}

qint64 clockOffsetFrom(qint64 serverMs, qint64 sendMs, qint64 receiveMs)
{
    // Integer division of the midpoint, as the protocol defines it (floor for the positive times
    // in use); the final division rounds halves away from zero.
    const qint64 mid = (sendMs + receiveMs) / 2;
    // An HTTP date has whole seconds, so 500 ms is added for the part cut off. With server 100000,
    // send 97000 and receive 98000 the midpoint is 97500, the numerator 3000 and the offset 3
    // seconds.
    const qint64 numerator = serverMs + 500 - mid;
    return static_cast<qint64>(std::llround(static_cast<double>(numerator) / 1000.0));
}

} // namespace velmora
