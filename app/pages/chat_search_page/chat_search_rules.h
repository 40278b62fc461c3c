#pragma once

// The pure decisions of the search inside one chat: the kind pills, who may be picked as the
// sender, the day's bounds in local time and how a result row reads.

#include "data/app_user.h"
#include "data/chat_models.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::chat_search {

constexpr int kPageSize = 50;

struct KindPill {
    QString value; // "" for every kind
    QString label;
};
std::vector<KindPill> kindPills(bool chinese);

struct SenderChoice {
    std::int64_t id = 0; // 0: everybody
    QString name;
    bool operator==(const SenderChoice &) const = default;
};
// "All" first; a group's members when its details are there, else the signed-in user and
// the room's peer (when known).
std::vector<SenderChoice> senderChoices(bool chinese, bool group, const GroupDetails *details,
                                        const std::optional<AppUser> &me, const std::optional<Room> &room);

// [local midnight of the day, local midnight of the next day) in Unix seconds; 23 or 25 hours
// long on the days the clocks change.
std::pair<std::int64_t, std::int64_t> dayBounds(const QDate &day);

// "2024-03-01" for the date button.
QString dayLabel(const QDate &day);
// "2024-03-01 14:05:09.000", local time.
QString resultTime(std::int64_t unixSeconds);
// The leading icon of a result by kind.
QString kindIcon(const QString &kind);

} // namespace velmora::chat_search
