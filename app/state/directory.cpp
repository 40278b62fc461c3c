/*
 * Mirrors the cached room directory and contact lists into two asynchronous notifiers without
 * asking the network. A build subscribes to the "cache." rows and watches the signed-in user, then
 * decodes its row and sorts or splits it. Each later emission of those rows runs the controller's
 * refresh, which reads the same row again through fetchDirectory. A row that is missing, or that
 * the decoder answers with none, ends as the empty value, so the screens have a state to show
 * before the first snapshot is stored.
 */
#include "state/directory.h"

#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "l10n/localized_pick.h"
#include "state/session.h"

namespace velmora {

QString channelLabel(const QString &channel)
{
    return channelLabel(channel, appShowsChinese());
}

// ---- reading the caches ------------------------------------------------------------------

QCoro::Task<std::optional<Json>> readCacheJson(Ref ref, QString name)
{
    const std::shared_ptr<ChatDatabase> db = ref.read(chatDatabaseProvider);
    if (!db)
        co_return std::nullopt;
    try {
        const std::optional<QString> text = co_await db->readValue(QStringLiteral("cache.") + name);
        if (!text)
            co_return std::nullopt;
        co_return parseJson(*text);
    } catch (...) {
        // An unreadable cache is no cache.
        co_return std::nullopt;
    }
}

namespace {

// Only reading and parsing are guarded, inside readCacheJson. An exception thrown by the decoder
// itself would pass through here to the build or refresh that asked.
QCoro::Task<std::optional<RoomDirectory>> readDirectory(Ref ref)
{
    const std::optional<Json> json = co_await readCacheJson(ref, QStringLiteral("directory"));
    co_return json ? decodeDirectory(*json) : std::nullopt;
}

QCoro::Task<std::optional<QList<QList<Contact>>>> readContacts(Ref ref)
{
    const std::optional<Json> json = co_await readCacheJson(ref, QStringLiteral("contacts"));
    co_return json ? decodeContacts(*json) : std::nullopt;
}

} // namespace

// The task is taken by value so that this coroutine's frame owns it across the await; callers can
// then drop the returned task and let the refresh run on.
QCoro::Task<> ignoreRefreshFailure(QCoro::Task<> refresh)
{
    try {
        co_await std::move(refresh);
    } catch (...) {
    }
}

void bindCacheRefresh(Ref &ref, std::function<void()> refresh)
{
    // Watched, not read: when the account's store is replaced the build runs again and subscribes
    // to the new one.
    const std::shared_ptr<ChatDatabase> db = ref.watch(chatDatabaseProvider);
    if (!db)
        return;
    auto onChange = [refresh = std::move(refresh)](const QStringList &) { refresh(); };
    // Shared with the dispose callback, which keeps the subscription alive and cancels it. Every
    // build adds a listener, so without the cancel old ones would pile up and refresh repeatedly.
    auto subscription =
        std::make_shared<StoreSubscription>(db->watchValuesWithPrefix(QStringLiteral("cache.")).listen(onChange));
    ref.onDispose([subscription] { subscription->cancel(); });
}

// ---- controllers -------------------------------------------------------------------------

QCoro::Task<RoomDirectory> DirectoryController::build(Ref ref)
{
    // Holds the controller while the coroutine is suspended; `this` alone would not keep it alive.
    auto self = shared_from_this();
    // Bound before the cache is read, so a row written during that read still leads to a refresh.
    bindDirectoryRefresh(*this, ref);
    if (!ref.watch(userIdProvider))
        co_return RoomDirectory{};
    std::optional<RoomDirectory> cached = co_await readDirectory(ref);
    // fetchDirectory reads the row a second time, which picks up a snapshot stored since the first
    // read, and otherwise yields the empty directory.
    if (!cached)
        co_return co_await fetchDirectory();
    cached->rooms = sortRooms(std::move(cached->rooms));
    co_return std::move(*cached);
}

QCoro::Task<RoomDirectory> DirectoryController::fetchDirectory()
{
    auto self = shared_from_this();
    std::optional<RoomDirectory> cached = co_await readDirectory(ref());
    if (!cached)
        co_return RoomDirectory{};
    cached->rooms = sortRooms(std::move(cached->rooms));
    co_return std::move(*cached);
}

QCoro::Task<ContactsState> ContactsController::build(Ref ref)
{
    auto self = shared_from_this();
    bindDirectoryRefresh(*this, ref);
    if (!ref.watch(userIdProvider))
        co_return ContactsState{};
    const std::optional<QList<QList<Contact>>> cached = co_await readContacts(ref);
    if (!cached)
        co_return co_await fetchDirectory();
    co_return splitContacts(*cached);
}

QCoro::Task<ContactsState> ContactsController::fetchDirectory()
{
    auto self = shared_from_this();
    const std::optional<QList<QList<Contact>>> cached = co_await readContacts(ref());
    if (!cached)
        co_return ContactsState{};
    co_return splitContacts(*cached);
}

const AsyncNotifierProvider<DirectoryController> directoryProvider{"directoryProvider"};
const AsyncNotifierProvider<ContactsController> contactsProvider{"contactsProvider"};

} // namespace velmora
