#pragma once

#include <QByteArray>
#include <QtGlobal>

class QNetworkReply;

namespace velmora {

// Moves what `reply` has received so far to the end of `body`. Returns false, with `body`
// cleared, once the answer declares a longer body than `cap` or more than `cap` bytes
// have come; the caller then aborts the reply, so no more than that is ever held.
bool readCapped(QNetworkReply &reply, qint64 cap, QByteArray &body);

} // namespace velmora
