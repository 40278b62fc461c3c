#pragma once

// A group's details as the chat store keeps them ("cache.group." rows written by the sync
// engine), followed while watched.

#include "core/state/providers.h"
#include "data/chat_models.h"

namespace velmora {

// One value per stored change; the default details (role "member", no members) while the
// group has no row. Without a store it never yields.
extern const StreamProviderFamily<GroupDetails, qint64> groupProvider;

// The details for `groupId` among stored rows, else the default details.
GroupDetails groupDetailsFromRows(qint64 groupId, const QStringList &rows);

} // namespace velmora
