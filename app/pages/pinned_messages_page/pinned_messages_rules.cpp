/*
 * Reads the ids out of the service's pin list and picks the text of a row from the local copy of
 * its message, if any.
 */
#include "pages/pinned_messages_page/pinned_messages_rules.h"

#include "core/format/format.h"

namespace velmora::pinned_messages {

std::vector<qint64> pinnedMessageIds(const std::vector<Json> &items)
{
    std::vector<qint64> ids;
    for (const Json &item : items)
        if (const std::optional<std::int64_t> id = jsonInteger(jsonField(item, "message_id")))
            ids.push_back(*id);
    return ids;
}

bool isLive(const std::optional<ChatEntry> &entry)
{
    return entry && !entry->recalledAt;
}

QString rowText(const std::optional<ChatEntry> &entry, bool zh)
{
    // Covers not found, not yet looked up and recalled, and ensures the entry exists below.
    if (!isLive(entry))
        return zh ? QStringLiteral("本机没有这条消息的记录") : QStringLiteral("This message is not saved on this device");
    return entry->body.isEmpty() ? entry->kind : entry->body;
}

} // namespace velmora::pinned_messages
