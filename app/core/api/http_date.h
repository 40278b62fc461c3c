#pragma once

#include <QByteArray>
#include <optional>

namespace velmora {

// Milliseconds since the Unix epoch of an HTTP date (IMF-fixdate, RFC 850 or asctime),
// or none when the text is not one.
std::optional<qint64> parseHttpDate(const QByteArray &text);
// IMF-fixdate of a time, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray formatHttpDate(qint64 msSinceEpoch);

// The clock offset in seconds that an answer's server time implies:
// round((server + 500 - (send + receive) div 2) / 1000), halves away from zero.
qint64 clockOffsetFrom(qint64 serverMs, qint64 sendMs, qint64 receiveMs);

} // namespace velmora
