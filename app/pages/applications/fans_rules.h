#pragma once

// What the followers page reads of a "fans" answer and sends back: the page of followers, the
// application's tags, the next cursor and the total, and the query of a load. Pure functions.

#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::applications {

struct FansPage {
    std::vector<Json> list;
    std::vector<Json> tags;
    std::optional<QString> next; // none: no further page
    std::optional<std::int64_t> total;
};
// Objects only; a "next" that is empty or the text "null" means none.
FansPage readFansAnswer(const Json &answer);
// id; name when not empty; tag when one is selected; before when loading more from a cursor.
Json fansQuery(const QString &id, const QString &name, const QString &tag, const std::optional<QString> &before);
// A tag's "version", 1 when it has none.
std::int64_t fanTagVersion(const Json &tag);
// "关注于 " + time, then " · 推荐人：" + referrer when there is one.
QString followerLine(const Json &follower, bool chinese);

} // namespace velmora::applications
