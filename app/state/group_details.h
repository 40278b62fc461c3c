#pragma once

// A group's details as the chat store keeps them ("cache.group." rows written by the sync
// engine), followed while watched, and the one way a group change is made.

#include "core/state/providers.h"
#include "data/chat_models.h"

#include <QHash>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

// One value per stored change; the default details (role "member", no members) while the
// group has no row. Without a store it never yields.
extern const StreamProviderFamily<GroupDetails, qint64> groupProvider;

// The friends by their user id, the first of each kept, as displayNameFor takes them.
QHash<qint64, Contact> friendsByPeer(const QList<Contact> &friends);

// The details for `groupId` among stored rows, else the default details.
GroupDetails groupDetailsFromRows(qint64 groupId, const QStringList &rows);

// The friend's remark when set, else the member's group nickname, else the member's name,
// else the fallback.
QString displayNameFor(qint64 userId, const QHash<qint64, Contact> &friends, const QString &fallback,
                       const GroupDetails *group);

// Reads the group's stored details again.
void refreshGroup(ProviderContainer &container, qint64 roomId);

// Runs the change, then refreshes the directory and the group (their failures ignored). A
// failed change is rethrown unchanged and refreshes nothing.
QCoro::Task<> runGroupChange(ProviderContainer &container, std::function<QCoro::Task<>()> action, qint64 roomId);

} // namespace velmora
