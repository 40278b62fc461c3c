/*
 * Keeps the notice list, badge summary and hidden flag in step with the chat store, and sends read
 * marks to the service. Changes are written to the store first; reload then builds a whole new
 * state from it, so the state is never edited in place. Row changes queue reloads that run one
 * after another. flushReadReceipts runs at start-up, after markRead and when the link comes
 * online, and deletes a mark only once the service has taken it. Each build has a number, which
 * ties a flush to the account it was started for.
 */
#include "state/notices.h"

#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/local/notice_store.h"
#include "realtime/realtime_socket.h"
#include "state/chat_view_providers.h"
#include "state/session.h"

#include <QTimer>

namespace velmora {

namespace {

// These keys also begin with "notice.", so adding or deleting a mark sets off the row watch and a
// reload too.
const QString kPendingPrefix = QStringLiteral("notice.read_pending.");

// The chat store while the controller is mounted; none otherwise.
std::shared_ptr<ChatDatabase> openStore(const Ref &built)
{
    return built.mounted() ? built.read(chatDatabaseProvider) : nullptr;
}

QCoro::Task<> startUp(std::shared_ptr<NoticeController> controller, Ref ref)
{
    if (!ref.mounted())
        co_return;
    // A failed reload is dropped, so that marks left from an earlier run are still sent below.
    try {
        co_await controller->reload();
    } catch (...) {
    }
    if (ref.mounted())
        co_await controller->flushReadReceipts();
}

// Callers drop the returned task without waiting; the shared_ptr parameter keeps the controller
// alive until the flush ends.
QCoro::Task<> flushQuietly(std::shared_ptr<NoticeController> controller)
{
    co_await controller->flushReadReceipts();
}

} // namespace

const Provider<std::shared_ptr<NoticeRepository>> noticeRepositoryProvider{
    "noticeRepositoryProvider",
    [](Ref &ref) { return std::make_shared<NoticeRepository>(ref.watch(apiClientProvider)); }};

NoticeState NoticeController::build(Ref &ref)
{
    // A flush begun under the previous build no longer counts in isFlushing, so the new build can
    // start its own at once.
    ++m_build;
    ref.watch(userIdProvider);
    const std::shared_ptr<ChatDatabase> db = ref.watch(chatDatabaseProvider);
    // The callbacks below hold the controller weakly, so a subscription or timer does not keep it
    // alive after its provider is gone.
    std::weak_ptr<Notifier<NoticeState>> weak = shared_from_this();
    auto self = [weak] { return std::static_pointer_cast<NoticeController>(weak.lock()); };
    if (db) {
        // Every change of a notice row, the first emission included, queues a reload.
        auto subscription = std::make_shared<StoreSubscription>(
            db->watchValuesWithPrefix(QStringLiteral("notice.")).listen([self](const QStringList &) {
                if (auto controller = self())
                    controller->queueReload();
            }));
        ref.onDispose([subscription] { subscription->cancel(); });
    }
    ref.listen(linkStatusProvider, [self](const LinkStatus &status) {
        if (status != LinkStatus::online)
            return;
        if (auto controller = self())
            auto running = flushQuietly(controller);
    });
    const Ref built = ref;
    // Put off to the event loop, so build has returned its empty state before reload sets a new
    // one.
    QTimer::singleShot(0, [self, built] {
        if (auto controller = self(); controller && built.mounted())
            auto running = startUp(controller, built);
    });
    return NoticeState{};
}

void NoticeController::queueReload()
{
    // Changes are counted, not merged. If two arrive while the first reload is waiting, the count
    // goes from 0 to 2 and the running loop reloads twice more; m_reloading keeps a second loop
    // from starting.
    ++m_queuedReloads;
    if (!m_reloading)
        auto running = runReloads();
}

QCoro::Task<> NoticeController::runReloads()
{
    auto self = shared_from_this();
    m_reloading = true;
    while (m_queuedReloads > 0) {
        --m_queuedReloads;
        try {
            co_await reload();
        } catch (...) {
            // The next change queues another reload.
        }
    }
    m_reloading = false;
}

QCoro::Task<> NoticeController::reload()
{
    auto self = shared_from_this();
    const Ref built = ref();
    const std::shared_ptr<ChatDatabase> db = openStore(built);
    if (!db)
        co_return;
    const LocalNoticeStore store(db.get());
    const QList<ServiceNotice> notices = co_await store.notices();
    const std::optional<QString> hidden = co_await db->readValue(QStringLiteral("notice.hidden"));
    // Both reads may have waited while the account changed; rows from the old store must not
    // become the new account's state.
    if (!built.mounted() || built.read(chatDatabaseProvider) != db)
        co_return;
    NoticeState next;
    for (const ServiceNotice &notice : notices)
        next.summary.unread += notice.isRead ? 0 : 1;
    if (!notices.isEmpty()) {
        // Relies on the store giving the newest notice first.
        next.summary.latestId = notices.front().id;
        next.summary.latestTitle = notices.front().title;
        next.summary.latestCreatedAt = notices.front().createdAt;
    }
    next.items = notices;
    // Only a stored "1" hides the row; a missing value or other text shows it.
    next.hidden = hidden == QStringLiteral("1");
    setState(std::move(next));
}

QCoro::Task<> NoticeController::markRead(QList<std::int64_t> ids)
{
    auto self = shared_from_this();
    const std::shared_ptr<ChatDatabase> db = openStore(ref());
    if (!db)
        co_return;
    // The temporary store lives to the end of this statement, and so through the await.
    co_await LocalNoticeStore(db.get()).markRead(std::move(ids));
    co_await reload();
    // Not awaited: the caller gets its result once the local state is current, without waiting for
    // the network.
    auto running = flushQuietly(std::static_pointer_cast<NoticeController>(self));
}

QCoro::Task<> NoticeController::clear()
{
    auto self = shared_from_this();
    const std::shared_ptr<ChatDatabase> db = openStore(ref());
    if (!db)
        co_return;
    co_await LocalNoticeStore(db.get()).clear();
    co_await reload();
}

QCoro::Task<> NoticeController::flushReadReceipts()
{
    auto self = shared_from_this();
    const Ref built = ref();
    if (isFlushing() || !built.mounted() || built.read(linkStatusProvider) != LinkStatus::online)
        co_return;
    const std::shared_ptr<ChatDatabase> db = built.read(chatDatabaseProvider);
    if (!db)
        co_return;
    const std::uint64_t build = m_build;
    // Set before the first await, so a second call in the same build returns early. Builds count
    // from 1, which leaves 0 to mean no flush.
    m_flushingBuild = build;
    auto live = [&] {
        return built.mounted() && built.read(chatDatabaseProvider) == db &&
               built.read(linkStatusProvider) == LinkStatus::online;
    };
    try {
        while (live()) {
            // Read afresh each round, without the keys already deleted: 250 marks go out as 100,
            // 100 and 50, and a fourth, empty read ends the loop.
            const QMap<QString, QString> pending = co_await db->valuesWithPrefix(kPendingPrefix);
            QList<std::int64_t> ids;
            // The keys the ids were read from: those are the ones to delete, whatever id a
            // value names, so a mark whose key and value disagree is not sent for ever.
            QStringList keys;
            for (auto it = pending.cbegin(); it != pending.cend() && ids.size() < kReadBatch; ++it) {
                bool ok = false;
                const std::int64_t id = it.value().trimmed().toLongLong(&ok);
                // A value that is not a number is passed over and takes no place in the batch; if
                // only such values remain, ids is empty and the loop ends.
                if (ok) {
                    ids.append(id);
                    keys.append(it.key());
                }
            }
            if (ids.isEmpty())
                break;
            co_await built.read(noticeRepositoryProvider)->markRead(ids);
            // The link is left out of this test on purpose: the service has taken the marks, so
            // their keys go even if the link has just dropped. A failure before this point keeps
            // them, and they are sent again.
            if (!built.mounted() || built.read(chatDatabaseProvider) != db)
                break;
            for (const QString &key : keys)
                co_await db->deleteValue(key);
        }
    } catch (...) {
        // The marks stay queued for the next flush.
    }
    // A newer build may have started its own flush meanwhile; its number must not be cleared.
    if (m_flushingBuild == build)
        m_flushingBuild = 0;
}

const NotifierProvider<NoticeController> noticesProvider{"noticesProvider"};

} // namespace velmora
