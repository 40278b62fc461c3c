#pragma once

// What a row of the pinned-messages page shows.

#include "core/json/json.h"
#include "data/chat_models.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora::pinned_messages {

// The message ids of the service's pin list, in its order (items without an integer id are
// left out).
std::vector<qint64> pinnedMessageIds(const std::vector<Json> &items);
// A live entry (found and not recalled).
bool isLive(const std::optional<ChatEntry> &entry);
// The body of a live entry, else its kind; the not-on-this-device text otherwise.
QString rowText(const std::optional<ChatEntry> &entry, bool zh);

} // namespace velmora::pinned_messages
