#include "pages/conversation_page/conversation_people.h"

#include "data/chat_models.h"

namespace velmora {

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

bool mentionTyped(const QString &previous, const QString &text, int cursor)
{
    if (text.size() <= previous.size() || text.count(QLatin1Char('@')) <= previous.count(QLatin1Char('@')))
        return false;
    if (cursor < 1 || cursor > text.size())
        return false;
    return text.at(cursor - 1) == QLatin1Char('@');
}

std::vector<MentionChoice> mentionChoices(const GroupDetails &group, qint64 me, bool zh)
{
    std::vector<MentionChoice> choices;
    if (group.canManage()) {
        const QString all = zh ? QStringLiteral("所有人") : QStringLiteral("All");
        choices.push_back({all, 0, {}, true});
    }
    for (const GroupMember &member : group.members) {
        if (member.id == me)
            continue;
        choices.push_back({member.nickname.isEmpty() ? member.name : member.nickname, member.id, member.avatar, false});
    }
    return choices;
}

GroupDetails substituteGroup(const Room &room)
{
    GroupDetails g;
    g.id = room.id;
    g.title = room.title;
    g.role = QStringLiteral("member");
    return g;
}

} // namespace velmora
