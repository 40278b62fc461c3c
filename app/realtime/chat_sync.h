#pragma once

#include "core/api/random.h"
#include "core/json/json.h"
#include "core/state/stream.h"
#include "core/state/value_holder.h"
#include "data/app_user.h"
#include "data/chat_models.h"
#include "realtime/sync_log.h"

#include <QByteArray>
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
class LinkCard;
struct ComposedPart;
struct UploadAnswer;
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
    // Whether the app is in the foreground when the engine is made (the app root says).
    bool foreground = true;
    // The card of a web link a user sends; the page fetch of LinkMetadata when none.
    std::function<QCoro::Task<LinkCard>(QString address)> fetchLinkCard;
};

// What an outgoing entry carries besides its room and kind.
struct OutgoingContent {
    QString body;
    std::optional<Json> card;
    QList<std::int64_t> mentions;
    std::optional<Quote> reply;
};

// A file made ready for sending: pictures re-encoded, every file checked.
struct PreparedFile {
    QByteArray bytes;
    std::optional<int> height;
    QString kind;
    QString name;
    std::optional<int> width;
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
    bool isForeground() const { return m_foreground; }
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
    const AppUser &user() const { return m_user; }

    QCoro::Task<> handleEvent(Json event, bool queued = false);
    QCoro::Task<> applyMessage(Json message, bool historical = false);
    QCoro::Task<PutResult> storeEntry(ChatEntry entry, bool historical = false);
    QCoro::Task<> handleBatch(Json event);
    QCoro::Task<> handleHistory(Json event);
    QCoro::Task<> applySnapshot(Json event);
    QCoro::Task<> markRoomRead(std::int64_t roomId);
    QCoro::Task<> flushReadReceipts();

    // ---- sending
    // Text and link cards go out at once; files, voice, video, forwarded attachments and
    // composed batches wait their turn in one send queue. A failed send is stored on its
    // entry (delivery failed, error = a failure code or the service's text), never lost.
    // `onQueued` runs once the entry is stored, before it goes out.
    QCoro::Task<> sendText(std::int64_t roomId, QString text, QList<std::int64_t> mentions = {},
                           std::optional<Quote> quote = std::nullopt, std::function<void()> onQueued = {});
    QCoro::Task<> sendLinkCard(std::int64_t roomId, LinkCard card);
    QCoro::Task<> sendAttachment(std::int64_t roomId, QByteArray bytes, QString kind, QString name,
                                 bool original = false);
    QCoro::Task<> sendVoice(std::int64_t roomId, QString path, int seconds);
    QCoro::Task<> sendVideo(std::int64_t roomId, QString path, int seconds, std::optional<int> width,
                            std::optional<int> height);
    // The composer's items in order: all are prepared and stored before the first is sent.
    QCoro::Task<> sendComposed(std::int64_t roomId, std::vector<ComposedPart> parts,
                               std::optional<Quote> quote = std::nullopt, std::function<void()> onQueued = {});
    QCoro::Task<> sendParts(std::int64_t roomId, std::vector<ComposedPart> parts,
                            std::optional<Quote> quote = std::nullopt, std::function<void()> onQueued = {});
    QCoro::Task<> forwardAttachment(ChatEntry entry, std::int64_t roomId);
    QCoro::Task<> mergeForward(std::int64_t sourceRoomId, QList<std::int64_t> messageIds, std::int64_t roomId);
    QCoro::Task<> forwardRecord(ChatEntry entry, std::int64_t roomId);
    QCoro::Task<> recall(ChatEntry entry);
    QCoro::Task<> discardUnsent(ChatEntry entry);
    // Removes one entry from this device (an unsent one is discarded).
    QCoro::Task<> deleteLocal(ChatEntry entry);
    // Deletes the room's history on this device with the local files of its attachments.
    QCoro::Task<> clearHistory(std::int64_t roomId);
    QCoro::Task<> resend(ChatEntry entry);
    // Has the service send the text at `dueAt` (Unix seconds); a repeat after a failure
    // reuses the same client message id.
    QCoro::Task<> scheduleText(std::int64_t roomId, QString text, std::int64_t dueAt);

    ChatEntry newOutgoingEntry(std::int64_t roomId, QString kind, OutgoingContent content = {});
    // What the send path checks in the store before a frame goes out.
    struct OutboxMarks {
        std::int64_t epoch = 0;
        bool encrypted = false;
        bool exists = false;
    };
    // Stores the entry with its outbox epoch; refuses a room the user blocked. Answers the
    // marks as they stand when that transaction commits.
    QCoro::Task<OutboxMarks> addPending(ChatEntry entry);
    // addPending for an entry whose bytes were already copied to "sent": when the entry is
    // refused, the copy goes too.
    QCoro::Task<OutboxMarks> addPendingWithCopy(ChatEntry entry);
    // `known`: the marks addPending just answered, when nothing ran in between; saves a trip
    // to the store.
    QCoro::Task<> sendEntry(ChatEntry entry, std::optional<OutboxMarks> known = std::nullopt);
    QCoro::Task<PreparedFile> prepareFile(QString name, QByteArray bytes, QString kind, bool original = false);
    QCoro::Task<ChatEntry> newFileEntry(std::int64_t roomId, PreparedFile file);
    QCoro::Task<std::int64_t> uploadAttachment(ChatEntry entry);
    QCoro::Task<UploadAnswer> uploadChunk(Json body);
    QCoro::Task<Json> requestWhenOnline(ChatEntry entry, Json payload);
    // Counts the action as running while it runs (the app keeps the link meanwhile).
    QCoro::Task<> runTracked(std::function<QCoro::Task<>()> action);
    bool hasRoom(std::int64_t roomId) const;
    const QList<Room> &rooms() const { return m_rooms; }
    int activeOperations() const { return m_activeOperations; }
    // Upload fractions by entry key; every change publishes a new map.
    const QMap<QString, double> &uploadProgress() const { return m_uploadProgress; }
    Stream<QMap<QString, double>> uploadProgressChanges() const { return m_uploadProgressChanges.stream(); }
    // Completes once every event received so far has been handled.
    QCoro::Task<> eventQueue();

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
    // The link while the engine is open; throws "OFFLINE" once it is closed.
    RealtimeSocket &link() const;
    QString linkName() const;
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
    void releaseQueueWaiters();
    QCoro::Task<bool> waitSubscribed();

    // Ready at once, without a copy or a coroutine, unless the message needs decrypting.
    static std::optional<Prepared> preparePlain(const Json &message);
    QCoro::Task<Prepared> prepareMessage(Json message);
    bool maybeReadNow(const ChatEntry &entry, bool historical) const;
    Stored storeStep(ChatTransaction &t, const ChatEntry &entry, bool historical, bool readCandidate) const;
    // In a savepoint of its own, falling back to the sealed form when the message fails; or,
    // without `savepoint`, only the message itself with nothing undone when it fails.
    Stored writePrepared(ChatTransaction &t, const Prepared &prepared, bool historical, bool readCandidate,
                         bool savepoint = true) const;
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
    // Fails the unsent entries of a direct room whose epoch or block changed.
    void expireStaleOutbox(std::int64_t roomId);
    QCoro::Task<> expireOutbox(std::int64_t roomId);
    QCoro::Task<> deliver(const ChatEntry &entry, std::optional<OutboxMarks> known);
    static OutboxMarks readOutboxMarks(ChatTransaction &t, const ChatEntry &entry);
    // Runs the step after every send queued before it (a failure does not stop the queue).
    QCoro::Task<> queued(std::function<QCoro::Task<>()> step);
    QCoro::Task<> storeAnswered(Json answer, const char *missingMessage);
    void setUploadProgress(const QString &entryKey, std::optional<double> fraction);
    const Room *findRoom(std::int64_t roomId) const;
    QCoro::Task<LinkCard> linkCard(QString address);
    void log(const QString &line) { m_log.add(line); }

    AppUser m_user;
    std::shared_ptr<ChatDatabase> m_database;
    std::shared_ptr<Repository> m_repository;
    // Not owned. Work resumed after dispose() may outlive it, so a closed engine never uses it.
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
    std::function<QCoro::Task<LinkCard>(QString address)> m_fetchLinkCard;
    std::shared_ptr<SharedResult<std::monostate>> m_sendQueue; // the tail; none when idle
    int m_activeOperations = 0;
    std::int64_t m_sortCounter = 0;
    QMap<QString, double> m_uploadProgress;
    StreamController<QMap<QString, double>> m_uploadProgressChanges;
    std::int64_t m_eventsQueued = 0;
    std::int64_t m_eventsHandled = 0;
    std::vector<std::pair<std::int64_t, std::shared_ptr<SharedResult<std::monostate>>>> m_queueWaiters;
    std::optional<std::int64_t> m_activeRoom;
    bool m_foreground = true;
};

// Ids as ascending runs ("1-3,7"), "-" when there are none.
QString idRanges(QList<std::int64_t> ids);

} // namespace velmora
