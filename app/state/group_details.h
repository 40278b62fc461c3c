#pragma once

// A group's details as the chat store keeps them ("cache.group." rows written by the sync
// engine), followed while watched.

#include "core/state/providers.h"
#include "data/chat_models.h"

#include <QHash>

namespace velmora {

// One value per stored change; the default details (role "member", no members) while the
// group has no row. Without a store it never yields.
extern const StreamProviderFamily<GroupDetails, qint64> groupProvider;

// The friend's remark when set, else the member's group nickname, else the member's name,
// else the fallback.
QString displayNameFor(qint64 userId, const QHash<qint64, Contact> &friends, const QString &fallback,
                       const GroupDetails *group);

// The details for `groupId` among stored rows, else the default details.
GroupDetails groupDetailsFromRows(qint64 groupId, const QStringList &rows);

} // namespace velmora
