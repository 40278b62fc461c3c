#pragma once

#include "core/json/json.h"

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class ChatTransaction;

// Stores a message's interaction record (pin, reactions, recall) when it is newer than
// the stored one; a recalled record is final. Records it does not store are dropped.
QCoro::Task<> saveInteraction(ChatDatabase *database, Json record);
// The same as a step of the caller's transaction (the sync engine's snapshot), nested in it.
void saveInteraction(ChatTransaction &t, const Json &record);

} // namespace velmora
