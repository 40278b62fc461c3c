#pragma once

// The decisions of a post's page free of views: how the flat replies form threads, how an
// answer of "comments" merges into the shown replies, which typed tip amounts are taken, and
// which failures may have reached the service.

#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <vector>

namespace velmora::community {

// A top-level reply and every answer below it, however deep, oldest first.
struct ReplyThread {
    Json root;
    std::vector<Json> replies;
};
// Newest thread first. A reply whose parent is missing is its own root; the replies of a
// cycle share one thread under the lowest id; an id seen twice counts once (in its first
// place, with its later map).
std::vector<ReplyThread> replyThreads(const std::vector<Json> &replies);

enum class ReplyLoad { First, More, Refresh };
// The shown replies after an answer of "comments" ("list", and for a refresh "updated" and
// "removed_ids"), highest id first, each id once.
std::vector<Json> mergeReplies(const std::vector<Json> &shown, const Json &answer, ReplyLoad mode);

// 1 to 9 digits without a leading zero, then optionally a point and one or two decimals.
bool tipAmountAccepted(const QString &trimmed);

// A failure that may have been carried out before it failed: a network failure, a protocol
// ("API_") code or a server error. A service's own refusal and local failures are not.
bool mayHaveReachedService(const std::exception_ptr &error);

} // namespace velmora::community
