/*
 * Spots a freshly typed "@" and builds the rows offered for it from a group's details.
 */
#include "pages/conversation_page/conversation_people.h"

#include "data/chat_models.h"

namespace velmora {

bool mentionTyped(const QString &previous, const QString &text, int cursor)
{
    // Pasting "@" over "ab" adds an "@" but shortens the text, so it does not count.
    if (text.size() <= previous.size() || text.count(QLatin1Char('@')) <= previous.count(QLatin1Char('@')))
        return false;
    // Cursor 0 has no character before it, and one past the end would make at() read out of range.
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
