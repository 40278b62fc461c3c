#pragma once

#include "core/json/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class ChatTransaction;

// Stores a message's interaction record (pin, reactions, recall) when it is newer than
// the stored one; a recalled record is final. Records it does not store are dropped.
QCoro::Task<> saveInteraction(ChatDatabase *database, Json record);
// The same as a step of the caller's transaction (the sync engine's snapshot), nested in it.
void saveInteraction(ChatTransaction &t, const Json &record);

// "interaction." + room id + "." + message id.
QString interactionKey(std::int64_t roomId, std::int64_t messageId);
// The final record of a recalled message: no pin, no reactions.
Json recalledInteraction(std::int64_t roomId, std::int64_t messageId);
// Replaces the message's interaction state with the recalled record.
QCoro::Task<> storeInteraction(ChatDatabase *database, std::int64_t roomId, std::int64_t messageId);

// The stored records of one room by message id. A value that is not a JSON object with an
// integer "message_id" (a bad import, a partial write) is skipped, so one bad row cannot
// hide the pins and reactions of the whole room.
QMap<std::int64_t, Json> decodeInteractions(const QStringList &values);
// True when the record has a non-null "pinned_at".
bool interactionPinned(const Json &record);

// The user's reaction in the record ("reactions" keyed by decimal user id), whichever emoji it
// is, or none. (What the strip shows is reactionStrip's, state/reactions.h.)
std::optional<QString> myReaction(const Json &record, std::int64_t userId);

} // namespace velmora
