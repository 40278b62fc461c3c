/*
 * Empties a room in the database first, then deletes, one by one, the attachment files that step
 * returned.
 */
#include "data/attachments.h"
#include "data/local/chat_database.h"
#include "realtime/chat_sync.h"

namespace velmora {

QCoro::Task<> ChatSync::clearHistory(std::int64_t roomId)
{
    // Keeps the object alive across the awaits.
    auto self = shared_from_this();
    const ClearedRoom cleared = co_await m_database->clearRoom(roomId);
    if (!m_attachments)
        co_return;
    for (const QString &path : cleared.attachments)
        co_await m_attachments->deleteFile(path);
}

} // namespace velmora
