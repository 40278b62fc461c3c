#pragma once

// The order of the chat list, where the notices row goes, how tall a row is, which row the
// next unread jump reaches, and which actions a room offers. Pure functions of their inputs,
// so the list, the benchmark and the tests share them.

#include "data/chat_models.h"
#include "data/local/chat_database.h"
#include "data/notices.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace velmora {

using Summaries = QMap<qint64, ConversationSummary>;

namespace chat_list {

// The timestamp of the room's latest entry; 0 without a summary or a latest entry.
std::int64_t latestOf(const Summaries &summaries, qint64 roomId);

// The visible rooms: hidden conversations dropped, pinned first (earliest pin on top), then
// newest conversation, then the directory's order.
QList<Room> sortedChatRooms(const QList<Room> &rooms, const Summaries &summaries);
// The same order without copies: pointers into `rooms`.
std::vector<const Room *> chatRoomOrder(const QList<Room> &rooms, const Summaries &summaries);
// Where the notices row goes among the ordered rooms; -1 without a notice summary.
qsizetype noticesRowAt(const std::vector<const Room *> &ordered, const Summaries &summaries,
                       const std::optional<NoticeSummary> &notices);

// The rows of the list; an absent element is the notices row. Without a notice summary the
// rooms unchanged; else the row sits before the first unpinned room that is not newer than
// the latest notice, or at the end.
using ChatRows = QList<std::optional<Room>>;
ChatRows withNoticesRow(const QList<Room> &rooms, const Summaries &summaries,
                        const std::optional<NoticeSummary> &notices);

// One fixed height for every row, from the theme's title and preview sizes after scaling.
double rowExtent(double titleSize = 17, double previewSize = 14, double textScale = 1);

// The id a row is known by: the room id, 0 for the notices row.
inline qint64 chatRowId(const std::optional<Room> &row)
{
    return row ? row->id : 0;
}

// Cycles through the unread rows on successive requests.
class UnreadJumpPlanner {
public:
    // The offset to scroll to: the next unread row after the one reached last (the first
    // when it is gone), or the top when nothing is unread.
    // `rows` are the row ids in list order (0 for the notices row).
    double next(const QList<qint64> &rows, const Summaries &summaries, std::int64_t noticesUnread, double extent);
    void forget() { m_target.reset(); }
    std::optional<qint64> target() const { return m_target; }
    // Carries the cycle on in a list that takes over from another.
    void resume(std::optional<qint64> target) { m_target = target; }

private:
    std::optional<qint64> m_target;
};

enum class RoomAction { Read, Unread, Hide, Pin, Mute, Delete };

struct RoomActionEntry {
    RoomAction action;
    QString label;
    QString icon;
    bool destructive = false;
};

// Whether the room counts as unread for its actions and the jump.
bool hasUnread(const ConversationSummary *summary);
// The menu: read or unread, hide, pin, mute, delete.
std::vector<RoomActionEntry> roomMenuActions(const Room &room, const ConversationSummary *summary, bool zh);
// The swipe row: read or unread, hide, delete.
std::vector<RoomActionEntry> roomSwipeActions(const Room &room, const ConversationSummary *summary, bool zh);

// The entries of the "More" menu, in order (the divider sits before `readAll`).
enum class NewAction { Assistant, Group, Friend, ReadAll };

} // namespace chat_list

} // namespace velmora
