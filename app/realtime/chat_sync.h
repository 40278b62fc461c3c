#pragma once

#include "core/api/random.h"
#include "core/json/json.h"
#include "core/state/stream.h"
#include "core/state/value_holder.h"
#include "data/app_user.h"
#include "data/chat_models.h"
#include "realtime/sync_log.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class AttachmentStore;
class ChatDatabase;
class ChatEncryption;
class ChatTransaction;
class Clock;
class ClockTimer;
class RealtimeSocket;
class Repository;
struct PutResult;
enum class LinkStatus;
template <typename T> class SharedResult;

// A received message that should raise a notification.
struct IncomingMessage {
    ChatEntry entry;
    bool mentioned = false;
    Room room;
};

struct ChatSyncOptions {
    Clock *clock = nullptr; // the system clock when none
    RandomSource random;    // the platform's secure source when none
    std::chrono::milliseconds catchUpInterval{5'000};
};

// The chat synchronisation engine of the signed-in account: subscribes to server push sync
// on every connection of the realtime link, handles server events strictly one at a time,
// stores received messages, acknowledges delivery batches and history pages, applies
// directory snapshots and keeps read receipts in both directions. Create it with
// std::make_shared (work in flight keeps it alive); UI thread only.
//
//   auto sync = std::make_shared<ChatSync>(user, db, repo, socket, files, encryption, refresh);
//   co_await sync->start();
//   sync->setRooms(rooms);
//   ...
//   co_await sync->dispose();
//
// Every step re-tests the connection number and the closed flag after each await, so the
// work of an abandoned connection or a disposed engine writes nothing.
class ChatSync : public std::enable_shared_from_this<ChatSync> {
public:
    // Reloads the directory and the contacts; answers the directory's rooms.
    using DirectoryRefreshHook = std::function<QCoro::Task<QList<Room>>()>;
    using Options = ChatSyncOptions;

    static constexpr int kMaxBatch = 100;
    static constexpr std::chrono::seconds kSubscribeRetry{10};

    ChatSync(AppUser user, std::shared_ptr<ChatDatabase> database, std::shared_ptr<Repository> repository,
             RealtimeSocket *socket, std::shared_ptr<AttachmentStore> attachments,
             std::shared_ptr<ChatEncryption> encryption, DirectoryRefreshHook refreshDirectory,
             Options options = {});
    ~ChatSync();
    ChatSync(const ChatSync &) = delete;
    ChatSync &operator=(const ChatSync &) = delete;

    QCoro::Task<> start();
    QCoro::Task<> dispose();
    void setRooms(QList<Room> rooms);
    void setForeground(bool foreground);
    void setActiveRoom(std::optional<std::int64_t> roomId);
    // Joins a room on the link once per connection; joins in flight are shared.
    QCoro::Task<> ensureJoined(std::int64_t roomId);

    // Events passed on to the calls, the alerts and the errand pulse.
    Stream<Json> events() const { return m_events.stream(); }
    Stream<IncomingMessage> incoming() const { return m_incoming.stream(); }
    // Rooms whose pending notifications are to be withdrawn.
    Stream<std::int64_t> roomsRead() const { return m_roomsRead.stream(); }
    // How far the other side of each room has read.
    const QMap<std::int64_t, std::int64_t> &peerReads() const { return m_peerReads; }
    Stream<QMap<std::int64_t, std::int64_t>> peerReadsChanges() const { return m_peerReadsChanges.stream(); }
    // Upload progress (0 to 1) of the entries sending a file, by entry key.
    ValueHolder<QMap<QString, double>> &uploadProgress() { return m_uploadProgress; }
    const AppUser &user() const { return m_user; }
    // The directory's rooms as last handed to setRooms.
    const QList<Room> &rooms() const { return m_rooms; }

    // Deletes the room's history on this device with the local files of its attachments.
    QCoro::Task<> clearHistory(std::int64_t roomId);

    QCoro::Task<> handleEvent(Json event, bool queued = false);
    QCoro::Task<> applyMessage(Json message, bool historical = false);
    QCoro::Task<PutResult> storeEntry(ChatEntry entry, bool historical = false);
    QCoro::Task<> handleBatch(Json event);
    QCoro::Task<> handleHistory(Json event);
    QCoro::Task<> applySnapshot(Json event);
    QCoro::Task<> markRoomRead(std::int64_t roomId);
    QCoro::Task<> flushReadReceipts();

    SyncLog &log() { return m_log; }
    const QString &deviceKey() const { return m_deviceKey; }
    std::int64_t noticeSnapshotThrough() const { return m_noticeSnapshotThrough; }
    bool isClosed() const { return m_closed; }
    // Events received and not yet handled, the one being handled included.
    int queuedEvents() const { return static_cast<int>(m_eventQueue.size()) + (m_draining ? 1 : 0); }

    // A message made ready for the store outside any transaction (a sealed one decrypted).
    struct Prepared {
        ChatEntry entry;
        bool replaceSealed = false;
        std::optional<ChatEntry> fallback;      // stored when storing `entry` fails
        std::optional<QString> pendingValue;    // "e2ee.pending." + id, with `entry`
        std::optional<QString> fallbackPending; // the same, with `fallback`
    };
    struct Stored; // what a store step did, for the work after its commit

private:
    bool current(int connection) const;
    int connectionNumber() const;
    bool online() const;
    void statusChanged(LinkStatus status);
    void subscribe();
    QCoro::Task<> subscribeLoop();
    QCoro::Task<> syncStart(int connection);
    QCoro::Task<> registerDevice();
    QCoro::Task<bool> cachesComplete();
    void catchUp();
    QCoro::Task<> joinAndLeave();
    void enqueue(Json event);
    QCoro::Task<> drainEvents();
    QCoro::Task<bool> waitSubscribed();

    QCoro::Task<Prepared> prepareMessage(Json message);
    bool maybeReadNow(const ChatEntry &entry, bool historical) const;
    Stored storeStep(ChatTransaction &t, const ChatEntry &entry, bool historical, bool readCandidate) const;
    Stored writePrepared(ChatTransaction &t, const Prepared &prepared, bool historical, bool readCandidate) const;
    QCoro::Task<> afterStore(const Stored &stored, bool historical);

    QCoro::Task<> ownRead(const Json &event);
    QCoro::Task<> peerRead(const Json &event);
    QCoro::Task<> purgeRoom(const Json &event);
    QCoro::Task<> storeCall(const Json &event);
    QCoro::Task<> storeNotice(const Json &event);
    void publishPeerReads(QMap<std::int64_t, std::int64_t> reads);
    QString peerReadsText() const;
    void raiseApplied(std::int64_t roomId, std::int64_t messageId);
    void scheduleReadRetry(std::chrono::milliseconds delay);
    // The send side's outbox expiry for a direct room whose epoch or block changed.
    void expireStaleOutbox(std::int64_t roomId);
    void log(const QString &line) { m_log.add(line); }

    AppUser m_user;
    std::shared_ptr<ChatDatabase> m_database;
    std::shared_ptr<Repository> m_repository;
    RealtimeSocket *m_socket;
    std::shared_ptr<AttachmentStore> m_attachments;
    std::shared_ptr<ChatEncryption> m_encryption;
    Clock &m_clock;
    std::chrono::milliseconds m_catchUpInterval;
    SyncLog m_log;
    DirectoryRefreshHook m_refreshDirectory;
    RandomSource m_random;
    QMap<std::int64_t, std::int64_t> m_peerReads;
    StreamController<QMap<std::int64_t, std::int64_t>> m_peerReadsChanges;
    ValueHolder<QMap<QString, double>> m_uploadProgress;
    StreamController<Json> m_events;
    StreamController<IncomingMessage> m_incoming;
    StreamController<std::int64_t> m_roomsRead;
    QString m_deviceKey;
    std::vector<Subscription> m_subscriptions;
    QList<Room> m_rooms;
    QSet<std::int64_t> m_joinedRooms;
    QHash<std::int64_t, std::shared_ptr<SharedResult<std::monostate>>> m_joining;
    QHash<std::int64_t, std::int64_t> m_appliedReads;
    std::deque<Json> m_eventQueue;
    bool m_draining = false;
    bool m_registered = false;
    bool m_closed = false;
    std::unique_ptr<ClockTimer> m_subscribeRetryTimer;
    std::unique_ptr<ClockTimer> m_readRetryTimer;
    bool m_flushing = false;
    bool m_flushRequested = false;
    int m_readFailures = 0;
    bool m_subscribing = false;
    std::optional<qint64> m_lastCatchUp; // clock milliseconds
    std::shared_ptr<SharedResult<bool>> m_subscribed;
    std::int64_t m_noticeSnapshotThrough = 0;
    std::optional<std::int64_t> m_activeRoom;
    bool m_foreground = true;
};

// Ids as ascending runs ("1-3,7"), "-" when there are none.
QString idRanges(QList<std::int64_t> ids);

} // namespace velmora
