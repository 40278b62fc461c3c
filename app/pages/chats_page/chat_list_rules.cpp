#include "pages/chats_page/chat_list_rules.h"

#include "l10n/localized_pick.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora::chat_list {

std::int64_t latestOf(const Summaries &summaries, qint64 roomId)
{
    const auto it = summaries.constFind(roomId);
    if (it == summaries.constEnd() || !it->latest)
        return 0;
    return it->latest->timestamp;
}

std::vector<const Room *> chatRoomOrder(const QList<Room> &rooms, const Summaries &summaries)
{
    struct Keyed {
        const Room *room;
        std::int64_t latest;
        qsizetype position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rooms.size()));
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const Room &room = rooms[i];
        const auto it = summaries.constFind(room.id);
        if (it != summaries.constEnd() && it->hidden)
            continue;
        keyed.push_back({&room, it != summaries.constEnd() && it->latest ? it->latest->timestamp : 0, i});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        const bool ap = a.room->pinnedAt.has_value();
        const bool bp = b.room->pinnedAt.has_value();
        if (ap != bp)
            return ap;
        if (ap && *a.room->pinnedAt != *b.room->pinnedAt)
            return *a.room->pinnedAt < *b.room->pinnedAt;
        if (a.latest != b.latest)
            return a.latest > b.latest;
        return a.position < b.position;
    });
    std::vector<const Room *> out;
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        out.push_back(k.room);
    return out;
}

QList<Room> sortedChatRooms(const QList<Room> &rooms, const Summaries &summaries)
{
    QList<Room> out;
    for (const Room *room : chatRoomOrder(rooms, summaries))
        out.push_back(*room);
    return out;
}

qsizetype noticesRowAt(const std::vector<const Room *> &ordered, const Summaries &summaries,
                       const std::optional<NoticeSummary> &notices)
{
    if (!notices)
        return -1;
    for (size_t i = 0; i < ordered.size(); ++i)
        if (!ordered[i]->pinnedAt && latestOf(summaries, ordered[i]->id) <= notices->latestCreatedAt)
            return qsizetype(i);
    return qsizetype(ordered.size());
}

ChatRows withNoticesRow(const QList<Room> &rooms, const Summaries &summaries,
                        const std::optional<NoticeSummary> &notices)
{
    ChatRows rows;
    rows.reserve(rooms.size() + 1);
    std::vector<const Room *> ordered;
    ordered.reserve(size_t(rooms.size()));
    for (const Room &room : rooms) {
        rows.push_back(room);
        ordered.push_back(&room);
    }
    const qsizetype at = noticesRowAt(ordered, summaries, notices);
    if (at >= 0)
        rows.insert(at, std::nullopt);
    return rows;
}

double rowExtent(double titleSize, double previewSize, double textScale)
{
    const double t = titleSize * textScale;
    const double p = previewSize * textScale;
    const double content = std::max(1.3 * t + 4 + 1.3 * p, 48.0);
    return std::ceil(content + 24) + 0.5;
}

bool hasUnread(const ConversationSummary *summary)
{
    return summary && (summary->unread >= 1 || summary->manualUnread);
}

double UnreadJumpPlanner::next(const QList<qint64> &rows, const Summaries &summaries, std::int64_t noticesUnread,
                               double extent)
{
    std::vector<std::pair<qint64, qsizetype>> targets;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i];
        if (id == 0) {
            if (noticesUnread >= 1)
                targets.emplace_back(0, i);
            continue;
        }
        const auto it = summaries.constFind(id);
        if (hasUnread(it == summaries.constEnd() ? nullptr : &*it))
            targets.emplace_back(id, i);
    }
    if (targets.empty()) {
        m_target.reset();
        return 0;
    }
    qsizetype position = -1;
    if (m_target)
        for (qsizetype i = 0; i < qsizetype(targets.size()); ++i)
            if (targets[size_t(i)].first == *m_target) {
                position = i;
                break;
            }
    const auto &chosen = targets[size_t((position + 1) % qsizetype(targets.size()))];
    m_target = chosen.first;
    return double(chosen.second) * extent;
}

namespace {

RoomActionEntry readEntry(const ConversationSummary *summary, bool zh, bool swipe)
{
    if (hasUnread(summary))
        return {RoomAction::Read, localizedPick(zh, "已读", "Read"),
                swipe ? QStringLiteral("✓") : QStringLiteral("●")};
    return {RoomAction::Unread, localizedPick(zh, "标为未读", "Mark as unread"), QStringLiteral("●")};
}

RoomActionEntry hideEntry(bool zh)
{
    return {RoomAction::Hide, localizedPick(zh, "隐藏会话（保留记录）", "Hide chat (keep history)"),
            QStringLiteral("⊘")};
}

RoomActionEntry deleteEntry(bool zh)
{
    return {RoomAction::Delete, localizedPick(zh, "删除该聊天", "Delete chat"), QStringLiteral("✕"), true};
}

} // namespace

std::vector<RoomActionEntry> roomMenuActions(const Room &room, const ConversationSummary *summary, bool zh)
{
    const bool pinned = room.pinnedAt.has_value();
    return {
        readEntry(summary, zh, false),
        hideEntry(zh),
        {RoomAction::Pin,
         pinned ? localizedPick(zh, "取消置顶", "Unpin") : localizedPick(zh, "置顶聊天", "Pin chat"),
         pinned ? QStringLiteral("★") : QStringLiteral("☆")},
        {RoomAction::Mute,
         room.muted ? localizedPick(zh, "开启新消息提醒", "Unmute")
                    : localizedPick(zh, "消息免打扰", "Mute notifications"),
         room.muted ? QStringLiteral("♪") : QStringLiteral("⊗")},
        deleteEntry(zh),
    };
}

std::vector<RoomActionEntry> roomSwipeActions(const Room &room, const ConversationSummary *summary, bool zh)
{
    (void)room;
    return {readEntry(summary, zh, true), hideEntry(zh), deleteEntry(zh)};
}

} // namespace velmora::chat_list
