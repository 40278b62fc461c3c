#pragma once

#include "core/api/random.h"
#include "core/json/json.h"
#include "core/state/stream.h"
#include "data/app_user.h"
#include "data/chat_models.h"
#include "realtime/sync_context.h"
#include "realtime/sync_outbox.h"

#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class AttachmentStore;
class ChatDatabase;
class ChatEncryption;
class Clock;
class LinkCard;
class ReadReceipts;
class RealtimeSocket;
class Repository;
class SyncBatches;
class SyncConnection;
class SyncEventQueue;
class SyncLog;
class SyncMessageStore;
struct ComposedPart;
struct PutResult;
enum class LinkStatus;

struct ChatSyncOptions {
    Clock *clock = nullptr; // the system clock when none
    RandomSource random;    // the platform's secure source when none
    std::chrono::milliseconds catchUpInterval{5'000};
    // Whether the app is in the foreground when the engine is made (the app root says).
    bool foreground = true;
    // The card of a web link a user sends; the page fetch of LinkMetadata when none.
    std::function<QCoro::Task<LinkCard>(QString address)> fetchLinkCard;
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
    using OutboxMarks = SyncOutbox::Marks;

    static constexpr int kMaxBatch = 100;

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
    bool isForeground() const { return m_ctx.foreground; }
    void setActiveRoom(std::optional<std::int64_t> roomId);
    // Joins a room on the link once per connection; joins in flight are shared.
    QCoro::Task<> ensureJoined(std::int64_t roomId);

    // Events passed on to the calls, the alerts and the errand pulse.
    Stream<Json> events() const { return m_ctx.events.stream(); }
    Stream<IncomingMessage> incoming() const { return m_ctx.incoming.stream(); }
    // Rooms whose pending notifications are to be withdrawn.
    Stream<std::int64_t> roomsRead() const { return m_ctx.roomsRead.stream(); }
    // How far the other side of each room has read.
    const QMap<std::int64_t, std::int64_t> &peerReads() const;
    Stream<QMap<std::int64_t, std::int64_t>> peerReadsChanges() const;
    const AppUser &user() const { return m_ctx.user; }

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
    QCoro::Task<OutboxMarks> addPending(ChatEntry entry);
    QCoro::Task<> sendEntry(ChatEntry entry, std::optional<OutboxMarks> known = std::nullopt);
    bool hasRoom(std::int64_t roomId) const;
    const QList<Room> &rooms() const { return m_ctx.rooms; }
    int activeOperations() const;
    // Upload fractions by entry key; every change publishes a new map.
    const QMap<QString, double> &uploadProgress() const;
    Stream<QMap<QString, double>> uploadProgressChanges() const;
    // Completes once every event received so far has been handled.
    QCoro::Task<> eventQueue();

    SyncLog &log() { return m_ctx.syncLog; }
    const QString &deviceKey() const;
    std::int64_t noticeSnapshotThrough() const;
    bool isClosed() const { return m_ctx.closed; }
    // Events received and not yet handled, the one being handled included.
    int queuedEvents() const;

private:
    void statusChanged(LinkStatus status);

    // Declared in the order they are made: each job gets the ones before it.
    SyncContext m_ctx;
    std::unique_ptr<ReadReceipts> m_receipts;
    std::unique_ptr<SyncConnection> m_connection;
    std::unique_ptr<SyncMessageStore> m_messages;
    std::unique_ptr<SyncBatches> m_batches;
    std::unique_ptr<SyncEventQueue> m_eventQueue;
    std::unique_ptr<SyncOutbox> m_outbox;
    std::vector<Subscription> m_subscriptions;
};

} // namespace velmora
