/*
 * Groups a post's replies into threads, merges newly loaded replies into those on screen, and
 * holds two small checks for tips and failed requests. Replies stay JSON maps and are identified
 * by their id alone. Both reply functions first reduce their input to one entry per id, which the
 * later lookups depend on. Ids also stand for age: a higher id is treated as newer.
 */
#include "pages/community/community_detail_rules.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace velmora::community {

namespace {

std::int64_t replyIdOf(const Json &reply)
{
    return jsonInt(jsonField(reply, "id"));
}

// Each id once, in its first place, holding the last map sent for it.
std::vector<Json> uniqueReplies(const std::vector<Json> &replies)
{
    std::vector<Json> out;
    // Maps an id to its index in out, since pointers would break when the vector grows. For ids 5,
    // 3, 5 the result is the second 5, then 3.
    QHash<std::int64_t, size_t> at;
    for (const Json &r : replies) {
        const std::int64_t id = replyIdOf(r);
        const auto found = at.constFind(id);
        if (found != at.cend()) {
            out[*found] = r;
            continue;
        }
        at.insert(id, out.size());
        out.push_back(r);
    }
    return out;
}

void sortNewestFirst(std::vector<Json> &replies)
{
    std::stable_sort(replies.begin(), replies.end(),
                     [](const Json &a, const Json &b) { return replyIdOf(a) > replyIdOf(b); });
}

} // namespace

std::vector<ReplyThread> replyThreads(const std::vector<Json> &replies)
{
    // byId and sorted point into this vector, so it must not change until the threads are built.
    std::vector<Json> unique = uniqueReplies(replies);
    QHash<std::int64_t, const Json *> byId;
    for (const Json &r : unique)
        byId.insert(replyIdOf(r), &r);
    // A walk that meets a cycle ends at the lowest id it passed, so every reply of the cycle
    // shares one root and each is drawn once.
    auto rootOf = [&byId](const Json &reply) {
        const Json *at = &reply;
        std::int64_t lowest = replyIdOf(reply);
        QSet<std::int64_t> visited{lowest};
        for (;;) {
            // A parent that is 0 or not among the given replies ends the walk here. With 7
            // answering 5 and 5 answering 3, the root is 3; if 5 is absent, 7 heads its own
            // thread.
            const std::int64_t parent = jsonInt(jsonField(*at, "reply_to"));
            const auto found = byId.constFind(parent);
            if (parent == 0 || found == byId.cend())
                return replyIdOf(*at);
            // If 4 and 9 answer each other, the walk from either one passes both and returns 4.
            if (visited.contains(parent))
                return lowest;
            visited.insert(parent);
            lowest = std::min(lowest, parent);
            at = *found;
        }
    };
    std::vector<const Json *> sorted;
    for (const Json &r : unique)
        sorted.push_back(&r);
    // Ascending ids put the answers inside each thread oldest first, while the threads themselves
    // are ordered newest first further down.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Json *a, const Json *b) { return replyIdOf(*a) < replyIdOf(*b); });
    std::vector<std::int64_t> roots;
    QHash<std::int64_t, std::vector<Json>> answers;
    for (const Json *r : sorted) {
        const std::int64_t root = rootOf(*r);
        // The thread is opened by whichever member comes first, so an answer with a lower id than
        // its root still finds its place.
        if (!answers.contains(root)) {
            roots.push_back(root);
            answers.insert(root, {});
        }
        if (replyIdOf(*r) != root)
            answers[root].push_back(*r);
    }
    std::sort(roots.begin(), roots.end(), std::greater<>());
    std::vector<ReplyThread> threads;
    threads.reserve(roots.size());
    // The lookup cannot be null: rootOf returns only ids of replies it has visited, and all of
    // those are in byId.
    for (const std::int64_t root : roots)
        threads.push_back({*byId.value(root), answers.value(root)});
    return threads;
}

std::vector<Json> mergeReplies(const std::vector<Json> &shown, const Json &answer, ReplyLoad mode)
{
    const std::vector<Json> list = uniqueReplies(jsonMaps(jsonField(answer, "list")));
    std::vector<Json> merged;
    switch (mode) {
    case ReplyLoad::Refresh: {
        QSet<std::int64_t> removed;
        const Json &gone = jsonField(answer, "removed_ids");
        for (const Json &id : gone.is_array() ? gone : Json::array())
            removed.insert(jsonInt(id));
        // Updated entries first, then the page; a later entry of an id replaces an earlier one.
        std::vector<Json> fresh = jsonMaps(jsonField(answer, "updated"));
        fresh.insert(fresh.end(), list.begin(), list.end());
        fresh = uniqueReplies(fresh);
        QHash<std::int64_t, size_t> freshAt;
        for (size_t i = 0; i < fresh.size(); ++i)
            freshAt.insert(replyIdOf(fresh[i]), i);
        // Marks the fresh entries that replaced a shown reply, so the second loop adds only new
        // ones. With 9, 8, 7 shown, 8 removed and 7 and 10 fresh, the first loop gives 9 and the
        // new 7, the second adds 10, and sorting yields 10, 9, 7.
        std::vector<char> used(fresh.size(), 0);
        for (const Json &r : uniqueReplies(shown)) {
            const std::int64_t id = replyIdOf(r);
            if (removed.contains(id))
                continue;
            const auto found = freshAt.constFind(id);
            if (found != freshAt.cend() && !used[*found]) {
                used[*found] = 1;
                merged.push_back(fresh[*found]);
            } else {
                // A shown reply missing from the answer is kept, as only removed_ids takes replies
                // away.
                merged.push_back(r);
            }
        }
        // Removal wins over an update: an id in both is not added.
        for (size_t i = 0; i < fresh.size(); ++i)
            if (!used[i] && !removed.contains(replyIdOf(fresh[i])))
                merged.push_back(fresh[i]);
        break;
    }
    case ReplyLoad::More: {
        // Here the shown copy wins over the one in the answer, the reverse of Refresh.
        merged = uniqueReplies(shown);
        QSet<std::int64_t> here;
        for (const Json &r : merged)
            here.insert(replyIdOf(r));
        for (const Json &r : list)
            if (!here.contains(replyIdOf(r)))
                merged.push_back(r);
        break;
    }
    // Starts over from the answer's list and ignores the shown replies.
    case ReplyLoad::First:
        merged = list;
        break;
    }
    sortNewestFirst(merged);
    return merged;
}

// Expects trimmed text, with one to nine digits, no leading zero and at most two decimals: "12.5"
// passes, while "0.50", "012" and "12." do not. The largest amount is 999999999.99.
bool tipAmountAccepted(const QString &trimmed)
{
    // ASCII digits only: \d would also take full-width and other scripts' digits.
    static const QRegularExpression pattern(QStringLiteral("^(?:[1-9][0-9]{0,8})(?:\\.[0-9]{1,2})?$"));
    return pattern.match(trimmed).hasMatch();
}

// Rethrowing is the way to learn the type behind an exception_ptr. Only an ApiException that is
// not a client error gives true; a null pointer or any other exception type gives false.
bool mayHaveReachedService(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &) {
        return !isClientError(error);
    } catch (...) {
    }
    return false;
}

} // namespace velmora::community
