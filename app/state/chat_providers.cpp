/*
 * Builds the chat objects of the signed-in account as a chain of providers: the user id, database
 * and repository feed the encryption and the link, and the sync engine is put together from these
 * and the attachment store. A missing piece gives a null pointer, and since the pieces are
 * watched, the value is built again once they appear. Coroutine helpers release the objects in the
 * background, while callbacks tie the link to the session and the directory to the engine. The
 * engine uses the link through a raw pointer, so the link has to outlive the engine's release.
 */
#include "state/chat_providers.h"

#include "core/api/api_client.h"
#include "core/api/session_renewal.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "realtime/chat_sync.h"
#include "state/attachment_store_provider.h"
#include "state/directory.h"
#include "state/session.h"
#include "state/voice_player.h"

#include <QObject>

namespace velmora {

namespace {

// Disposals are started, not awaited; each keeps what it releases (and what that still
// uses) alive until it is done, and a failure has nobody to tell.
QCoro::Task<> releaseEncryption(std::shared_ptr<ChatEncryption> encryption)
{
    try {
        co_await encryption->dispose();
    } catch (...) {
    }
}

QCoro::Task<> releaseSocket(std::shared_ptr<RealtimeSocket> socket)
{
    try {
        co_await socket->dispose();
    } catch (...) {
    }
}

// The engine holds the link as a raw pointer, so this frame keeps a reference to the link until
// the engine's dispose has ended. The catch lets a failed dispose still reach the reset.
QCoro::Task<> releaseEngine(std::shared_ptr<ChatSync> sync, std::shared_ptr<RealtimeSocket> socket)
{
    try {
        co_await sync->dispose();
    } catch (...) {
    }
    socket.reset();
}

QCoro::Task<> startEngine(std::shared_ptr<ChatSync> sync)
{
    try {
        co_await sync->start();
    } catch (...) {
        // The engine logs and retries by itself.
    }
}

// The link's session-ended hook: the service no longer accepts the session.
QCoro::Task<> expireSession(Ref ref)
{
    // The hook may run after its provider is gone, and an unmounted ref must not be used to look
    // up the session.
    if (!ref.mounted())
        co_return;
    auto session = ref.notifier(sessionProvider);
    try {
        co_await session->expire();
    } catch (...) {
    }
}

QCoro::Task<> retrySession(std::shared_ptr<SessionController> session)
{
    co_await session->retry();
}

// Empty while the session has no value yet and also when nobody is signed in. It reads instead of
// watching, so a change of the session alone does not rebuild the provider that calls it.
std::optional<AppUser> sessionUser(const Ref &ref)
{
    const AsyncValue<SessionState> value = ref.read(sessionProvider);
    const SessionState *session = value.valueOrNull();
    if (!session || !*session)
        return std::nullopt;
    return (*session)->user;
}

} // namespace

QCoro::Task<QList<Room>> refreshDirectoryAndContacts(Ref ref)
{
    if (!ref.mounted())
        co_return QList<Room>{};
    auto directory = ref.notifier(directoryProvider);
    auto contacts = ref.notifier(contactsProvider);
    // Both start before either is awaited.
    QCoro::Task<> directoryDone = directory->refresh();
    QCoro::Task<> contactsDone = contacts->refresh();
    // Holds the first failure until the contacts have been awaited too, so one failing refresh
    // does not cut the other short. If both fail, the directory's exception is the one thrown.
    std::exception_ptr failure;
    try {
        co_await std::move(directoryDone);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(contactsDone);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    const AsyncValue<RoomDirectory> state = directory->state();
    if (const RoomDirectory *loaded = state.valueOrNull())
        co_return loaded->rooms;
    co_return QList<Room>{};
}

const Provider<RealtimeSocketOptions> realtimeSocketOptionsProvider{
    "realtimeSocketOptionsProvider", [](Ref &) { return RealtimeSocketOptions{}; }};

const Provider<std::shared_ptr<ChatEncryption>> encryptionProvider{
    "encryptionProvider", [](Ref &ref) -> std::shared_ptr<ChatEncryption> {
        // Everything is watched before the check below, so a build that ends in null still runs
        // again when the user or the database arrives.
        const std::optional<qint64> user = ref.watch(userIdProvider);
        const std::shared_ptr<ChatDatabase> db = ref.watch(chatDatabaseProvider);
        auto secure = ref.watch(secureStoreProvider);
        auto repository = ref.watch(repositoryProvider);
        if (!user || !db)
            return nullptr;
        auto encryption = std::make_shared<ChatEncryption>(*user, accountFolderName(*user), std::move(secure), db,
                                                           std::move(repository));
        ref.onDispose([encryption] { auto running = releaseEncryption(encryption); });
        return encryption;
    }};

const Provider<std::shared_ptr<RealtimeSocket>> realtimeSocketProvider{
    "realtimeSocketProvider", [](Ref &ref) -> std::shared_ptr<RealtimeSocket> {
        const std::optional<qint64> user = ref.watch(userIdProvider);
        if (!user)
            return nullptr;
        std::shared_ptr<Repository> repository = ref.watch(repositoryProvider);
        RealtimeSocketOptions options = ref.watch(realtimeSocketOptionsProvider);
        // The hooks outlive this build, so they capture a copy of the ref and not the reference
        // parameter.
        const Ref hookRef = ref;
        auto socket = std::make_shared<RealtimeSocket>([repository] { return repository->socketTicket(); },
                                                       [hookRef] { return expireSession(hookRef); },
                                                       std::move(options));

        // A renewal with a new access token in the current session generation reconnects
        // at once; an event of an earlier session is ignored.
        QMetaObject::Connection renewed;
        const std::shared_ptr<ApiClient> client = ref.read(apiClientProvider);
        if (SessionRenewal *renewal = sessionRenewalOf(client->sessions())) {
            RealtimeSocket *raw = socket.get();
            // The lambda holds a bare pointer because the connection is tied to the renewal
            // object, which may outlive the link. The disposer below must therefore disconnect
            // before it releases the link.
            renewed = QObject::connect(renewal, &SessionRenewal::renewed, renewal, [renewal, raw](qint64 generation) {
                if (generation == renewal->generation())
                    raw->reconnectNow();
            });
        }
        // Without a renewal object the connection is a default one, and disconnecting that does
        // nothing.
        ref.onDispose([socket, renewed] {
            QObject::disconnect(renewed);
            auto running = releaseSocket(socket);
        });
        return socket;
    }};

const Provider<std::shared_ptr<ChatSync>> chatSyncProvider{
    "chatSyncProvider", [](Ref &ref) -> std::shared_ptr<ChatSync> {
        const std::shared_ptr<ChatDatabase> db = ref.watch(chatDatabaseProvider);
        const std::shared_ptr<RealtimeSocket> socket = ref.watch(realtimeSocketProvider);
        const std::shared_ptr<AttachmentStore> files = ref.watch(attachmentStoreProvider);
        const std::optional<qint64> userId = ref.watch(userIdProvider);
        // The user id is watched and the full user only read: another account rebuilds the engine,
        // while an update of the same session leaves it running.
        const std::optional<AppUser> user = userId ? sessionUser(ref) : std::nullopt;
        if (!db || !socket || !files || !user)
            return nullptr;
        std::shared_ptr<Repository> repository = ref.read(repositoryProvider);
        // Needs no null check: the encryption is null only without a user or a database, and both
        // were ruled out above.
        std::shared_ptr<ChatEncryption> encryption = ref.watch(encryptionProvider);
        const Ref hookRef = ref;
        ChatSync::Options options;
        // Read once as a starting value; watching it would rebuild the engine whenever the window
        // is minimised or shown.
        options.foreground = ref.read(appForegroundProvider);
        auto sync = std::make_shared<ChatSync>(*user, db, std::move(repository), socket.get(), files,
                                               std::move(encryption),
                                               [hookRef] { return refreshDirectoryAndContacts(hookRef); },
                                               std::move(options));

        // Every loaded directory (also the last one while it reloads or after a failed
        // reload) gives the engine its rooms; a state without one gives nothing.
        std::weak_ptr<ChatSync> weak = sync;
        ref.listen(
            directoryProvider,
            [weak](const AsyncValue<RoomDirectory> &state) {
                const RoomDirectory *directory = state.valueOrNull();
                // The weak pointer keeps this listener from prolonging the engine's life; once the
                // engine is gone, a directory change does nothing.
                if (auto engine = weak.lock(); engine && directory)
                    engine->setRooms(directory->rooms);
            },
            true);

        // Online again under a session restored offline: confirm it with the service.
        auto status = std::make_shared<Subscription>(socket->statusChanges().listen([hookRef](const LinkStatus &s) {
            if (s != LinkStatus::online || !hookRef.mounted())
                return;
            const AsyncValue<SessionState> value = hookRef.read(sessionProvider);
            const SessionState *session = value.valueOrNull();
            if (session && *session && (*session)->offline)
                auto running = retrySession(hookRef.notifier(sessionProvider));
        }));
        // The status listener is cancelled first, so a status change during the release cannot
        // start another session retry. The captured pointers keep the engine and the link alive
        // until then.
        ref.onDispose([status, sync, socket] {
            status->cancel();
            auto running = releaseEngine(sync, socket);
        });
        // Started last, when the rooms listener, the status listener and the disposer are in
        // place, so a link that comes online during the start is already noticed.
        auto starting = startEngine(sync);
        return sync;
    }};

const NotifierProvider<AppForeground> appForegroundProvider{"appForegroundProvider"};

const Provider<std::shared_ptr<VoicePlayer>> voicePlayerProvider{
    "voicePlayerProvider", [](Ref &ref) -> std::shared_ptr<VoicePlayer> {
        auto files = ref.watch(attachmentStoreProvider);
        auto db = ref.watch(chatDatabaseProvider);
        if (!files || !db)
            return nullptr;
        auto player = std::make_shared<VoicePlayer>(std::move(files), std::move(db));
        // This dispose is a plain call, so unlike the others it needs no coroutine to keep the
        // player alive.
        ref.onDispose([player] { player->dispose(); });
        return player;
    }};

} // namespace velmora
