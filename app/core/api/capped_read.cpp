#include "core/api/capped_read.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace velmora {

bool readCapped(QNetworkReply &reply, qint64 cap, QByteArray &body)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > cap) {
        body.clear();
        return false;
    }
    // Never more than one byte past the cap stays in memory.
    const qint64 room = cap - body.size() + 1;
    body.append(reply.read(std::max<qint64>(room, 0)));
    if (body.size() > cap) {
        body.clear();
        return false;
    }
    return true;
}

} // namespace velmora
