/*
 * Asks the service for the user's friend-privacy settings, for whether one person is blocked, and
 * for the whole block list. Each reader watches the user id before anything else, so signing in or
 * out runs it again, and returns an empty or false value without a request when there is no user.
 * The block list is gathered by following page cursors until the service reports no further page.
 */
#include "state/friend_privacy.h"

#include "core/api/format_exception.h"
#include "data/friend_privacy.h"
#include "data/repository.h"
#include "state/session.h"

#include <set>

namespace velmora {

// The page function is taken by value because its captures must live in this frame across every
// await.
QCoro::Task<std::vector<Json>> collectBlockList(std::function<QCoro::Task<Json>(qint64 before)> page)
{
    std::vector<Json> all;
    std::set<qint64> seen;
    qint64 cursor = 0;
    for (;;) {
        BlockPage answer = readBlockPage(co_await page(cursor));
        for (Json &entry : answer.entries)
            all.push_back(std::move(entry));
        cursor = answer.nextBefore;
        if (cursor <= 0)
            co_return all;
        // Cursors 40, 20, 0 read three pages and return. With 40, 20, 40 the second 40 throws,
        // which ends what would be an endless loop and discards the entries gathered so far.
        if (!seen.insert(cursor).second)
            throw FormatException(QStringLiteral("Repeated block cursor"));
    }
}

namespace {

// Named coroutines, not lambdas: g++ 12 miscompiles string literals inside co_await in a
// coroutine lambda.
QCoro::Task<Json> readFriendPrivacy(Ref ref)
{
    if (!ref.watch(userIdProvider))
        co_return Json::object();
    const auto repository = ref.read(repositoryProvider);
    auto request = repository->privacy(QStringLiteral("settings"));
    co_return co_await std::move(request);
}

QCoro::Task<bool> readPersonBlocked(Ref ref, qint64 peerId)
{
    if (!ref.watch(userIdProvider))
        co_return false;
    const auto repository = ref.read(repositoryProvider);
    auto request = repository->privacy(QStringLiteral("person"), std::nullopt, Json{{"peer_id", peerId}});
    const Json answer = co_await std::move(request);
    co_return privacyFlag(answer, "blocked_by_me");
}

QCoro::Task<std::vector<Json>> readBlockList(Ref ref)
{
    if (!ref.watch(userIdProvider))
        co_return std::vector<Json>{};
    const auto repository = ref.read(repositoryProvider);
    // A plain lambda that hands on the repository's task; its captured pointer keeps the
    // repository alive between pages.
    std::function<QCoro::Task<Json>(qint64)> page = [repository](qint64 before) {
        return repository->privacy(QStringLiteral("blocks"), std::nullopt, Json{{"before", before}});
    };
    co_return co_await collectBlockList(std::move(page));
}

} // namespace

const FutureProvider<Json> friendPrivacyProvider{"friendPrivacyProvider", readFriendPrivacy, Lifetime::AutoDispose};

const FutureProviderFamily<bool, qint64> personPrivacyProvider{"personPrivacyProvider", readPersonBlocked};

const FutureProvider<std::vector<Json>> blacklistProvider{"blacklistProvider", readBlockList, Lifetime::AutoDispose};

} // namespace velmora
