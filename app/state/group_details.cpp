/*
 * Follows one group's cached details in the chat store, picks the name shown for a user, and runs
 * changes to a group. groupProvider watches rows by key prefix and groupDetailsFromRows narrows
 * them to the one group. displayNameFor combines such details with the map from friendsByPeer.
 * runGroupChange lets the change finish before it refreshes the directory and invalidates the
 * group, so both are read again after it.
 */
#include "state/group_details.h"

#include "data/local/chat_database_providers.h"
#include "state/directory.h"

#include <QPointer>

namespace velmora {

GroupDetails groupDetailsFromRows(qint64 groupId, const QStringList &rows)
{
    // The prefix of group 12 also matches group 123: rows are told apart by their id.
    for (const QString &row : rows) {
        const Json json = parseJson(row);
        if (!json.is_object())
            continue;
        GroupDetails details = GroupDetails::fromJson(json);
        if (details.id == groupId)
            return details;
    }
    GroupDetails fallback;
    fallback.id = groupId;
    fallback.role = QStringLiteral("member");
    return fallback;
}

const StreamProviderFamily<GroupDetails, qint64> groupProvider{
    "groupProvider",
    [](Ref &ref, qint64 groupId) {
        // Watched, so a replaced chat store starts a new stream over its own rows.
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return Stream<GroupDetails>();
        return db->watchValuesWithPrefix(QStringLiteral("cache.group.") + QString::number(groupId))
            .stream()
            .map([groupId](const QStringList &rows) { return groupDetailsFromRows(groupId, rows); });
    },
    Lifetime::AutoDispose};

QString displayNameFor(qint64 userId, const QHash<qint64, Contact> &friends, const QString &fallback,
                       const GroupDetails *group)
{
    // An empty remark counts as unset and falls through to the group's names.
    if (const auto it = friends.constFind(userId); it != friends.constEnd() && it->remark && !it->remark->isEmpty())
        return *it->remark;
    if (group) {
        if (const auto member = group->memberOf(userId)) {
            if (!member->nickname.isEmpty())
                return member->nickname;
            if (!member->name.isEmpty())
                return member->name;
        }
    }
    return fallback;
}

QHash<qint64, Contact> friendsByPeer(const QList<Contact> &friends)
{
    QHash<qint64, Contact> out;
    // QHash::insert would replace an earlier entry; the check keeps the first of two contacts with
    // one peerId.
    for (const Contact &c : friends)
        if (!out.contains(c.peerId))
            out.insert(c.peerId, c);
    return out;
}

void refreshGroup(ProviderContainer &container, qint64 roomId)
{
    container.invalidate(groupProvider(roomId));
}

// The container is used after the awaits and must outlive the task; action is held by value, so
// its captures last while it runs.
QCoro::Task<> runGroupChange(ProviderContainer &container, std::function<QCoro::Task<>()> action, qint64 roomId)
{
    // A failed change reaches the caller as it is, and nothing is re-read.
    co_await action();
    auto directory = container.notifier(directoryProvider);
    co_await ignoreRefreshFailure(directory->refresh());
    refreshGroup(container, roomId);
}

} // namespace velmora
