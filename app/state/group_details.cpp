#include "state/group_details.h"

#include "data/local/chat_database_providers.h"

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

} // namespace velmora
