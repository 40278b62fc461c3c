#pragma once

#include "core/json/json.h"
#include "data/notices.h"

#include <QList>
#include <cstdint>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;

// Service notices in the chat store, with local read marks queued for the service,
// tombstones of deleted notices and the range the user cleared.
class LocalNoticeStore {
public:
    explicit LocalNoticeStore(ChatDatabase *database) : database(database) {}

    // True when the notice was not stored before. FormatException "Notice ID missing".
    QCoro::Task<bool> putNotice(Json notice) const;
    QCoro::Task<> deleteNotice(std::int64_t id) const;
    QCoro::Task<> markRead(QList<std::int64_t> ids) const;
    // Newest first (created time, then id).
    QCoro::Task<QList<ServiceNotice>> notices() const;
    QCoro::Task<> clear() const;

    ChatDatabase *database;
};

} // namespace velmora
