#pragma once

#include "core/json/json.h"

#include <QString>
#include <cstdint>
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

} // namespace velmora
