#pragma once

// One line standing for a message: the chat list, local search hits, notifications.

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

class AppLocalizations;
struct CallRecord;
struct ChatEntry;

// A call record in one line: kind, " · ", outcome; `viewerId` decides whether the reader
// placed the call.
QString callRecordText(const AppLocalizations &texts, const CallRecord &record, std::int64_t viewerId);

// With a sender the line says who wrote the message (not for own, system or call lines).
QString messagePreview(const AppLocalizations &texts, const ChatEntry &entry, std::int64_t myUserId,
                       const std::optional<QString> &sender = std::nullopt);

} // namespace velmora
