/*
 * Builds the jobs of the sync engine over one shared context and passes public calls on to the job
 * that does the work. Socket events enter the event queue; the batches job feeds the events it
 * unpacks back into that queue's handler, and the rooms it obtains come back through setRooms().
 * The context holds the room list, the active room, the foreground flag and the closed flag, so a
 * change made here is seen by the jobs at once. A shared_ptr must own the object before start(),
 * because the coroutines call shared_from_this(); dispose() ends its use by closing the streams
 * and flushing the log.
 */
#include "realtime/chat_sync.h"

#include "data/link_card.h"
#include "data/local/chat_database.h"
#include "realtime/chat_sync_support.h"
#include "realtime/composed_part.h"
#include "realtime/read_receipts.h"
#include "realtime/realtime_socket.h"
#include "realtime/sync_batches.h"
#include "realtime/sync_connection.h"
#include "realtime/sync_event_queue.h"
#include "realtime/sync_message_store.h"

#include <QHash>

namespace velmora {

using namespace chatsync;

// Both classes declare this limit. If only one of them is changed the build stops, so a caller
// that reads ChatSync::kMaxBatch gets the number the batches job declares.
static_assert(ChatSync::kMaxBatch == SyncBatches::kMaxBatch);

// The jobs are made in order of dependence: each takes references to earlier ones, so moving a
// line up would dereference a unique_ptr that is still null.
ChatSync::ChatSync(AppUser user, std::shared_ptr<ChatDatabase> database, std::shared_ptr<Repository> repository,
                   RealtimeSocket *socket, std::shared_ptr<AttachmentStore> attachments,
                   std::shared_ptr<ChatEncryption> encryption, DirectoryRefreshHook refreshDirectory,
                   Options options)
    : m_ctx(std::move(user), std::move(database), std::move(repository), socket, std::move(attachments),
            std::move(encryption), options.clock, std::move(options.random), options.foreground)
{
    // shared_from_this() runs when the hook is called, not here. During construction no shared_ptr
    // owns the object yet, and the call would throw.
    m_ctx.keepAlive = [this] { return std::shared_ptr<const void>(shared_from_this()); };
    m_receipts = std::make_unique<ReadReceipts>(m_ctx);
    m_connection = std::make_unique<SyncConnection>(m_ctx, *m_receipts, options.catchUpInterval);
    m_messages = std::make_unique<SyncMessageStore>(m_ctx, *m_receipts);
    // The batches job and the event queue need each other. The cycle is closed by a lambda that
    // looks up m_eventQueue when it is called, so nothing may invoke it before the next statement
    // has made the queue.
    m_batches = std::make_unique<SyncBatches>(
        m_ctx, *m_connection, *m_messages, *m_receipts,
        [this](Json event, bool queued) { return m_eventQueue->handleEvent(std::move(event), queued); },
        std::move(refreshDirectory), [this](QList<Room> rooms) { setRooms(std::move(rooms)); });
    m_eventQueue = std::make_unique<SyncEventQueue>(m_ctx, *m_connection, *m_batches, *m_messages, *m_receipts);
    m_outbox = std::make_unique<SyncOutbox>(m_ctx, *m_connection, *m_messages, *m_eventQueue,
                                            std::move(options.fetchLinkCard));
}

// Defined here because the header only forward-declares several job types, and unique_ptr needs
// the complete type to delete one. Members are destroyed in reverse order of declaration, so the
// jobs go before the context they refer to.
ChatSync::~ChatSync() = default;

// ---- start and shutdown

QCoro::Task<> ChatSync::start()
{
    // Lives in the coroutine frame and keeps the engine alive across the awaits below, even if the
    // caller drops its own pointer meanwhile.
    auto self = shared_from_this();
    // A message still "sending" was cut off with the run that sent it (a crash, a kill): it
    // becomes a failed one the user can send again.
    const QList<std::int64_t> conversations = co_await m_outbox->failInterrupted();
    // Recounts the conversations that failInterrupted() returned, so it has to follow that step.
    co_await m_receipts->recount(conversations);
    co_await m_connection->loadNoticeBoundary();
    co_await m_receipts->restore();
    co_await m_connection->loadDeviceKey();
    // dispose() may have run during one of the awaits. Going on would add listeners after
    // dispose() had already cancelled and cleared the subscriptions.
    if (m_ctx.closed)
        co_return;

    co_await m_ctx.syncLog.load(m_ctx.database);
    if (m_ctx.closed)
        co_return;
    // Only the first eight characters of the device key go into the log.
    m_ctx.log(QStringLiteral("sync start user=%1 device=%2… foreground=%3")
                  .arg(m_ctx.user.id)
                  .arg(m_connection->deviceKey().left(8), boolText(m_ctx.foreground)));

    m_ctx.socket->setLog(m_ctx.syncLog.sink());
    // The engine owns the subscriptions, so a listener holding a strong pointer back to it could
    // keep the engine alive for good. With a weak one, an event that comes after destruction is
    // dropped.
    std::weak_ptr<ChatSync> weak = self;
    m_subscriptions.push_back(m_ctx.socket->statusChanges().listen([weak](const LinkStatus &status) {
        if (auto engine = weak.lock())
            engine->statusChanged(status);
    }));
    // The listener only enqueues. Handling is left to the queue, so the socket's callback does not
    // wait for storage or the network.
    m_subscriptions.push_back(m_ctx.socket->events().listen([weak](const Json &event) {
        if (auto engine = weak.lock())
            engine->m_eventQueue->enqueue(event);
    }));
    // Last on purpose: both listeners are in place before the link starts, so its first status
    // change and first events have a receiver.
    co_await m_connection->startLink();
}

QCoro::Task<> ChatSync::dispose()
{
    auto self = shared_from_this();
    // A second call skips the shutdown and only flushes the log again. The flag is set before
    // anything is cancelled or closed, so work that resumes from an await already finds the engine
    // closed.
    if (!m_ctx.closed) {
        m_ctx.closed = true;
        m_connection->cancelRetry();
        m_receipts->cancelRetry();
        m_ctx.log(QStringLiteral("sync closed"));
        // The subscriptions end before the queue closes, so the socket cannot push another event
        // into a closed queue.
        for (Subscription &subscription : m_subscriptions)
            subscription.cancel();
        m_subscriptions.clear();
        m_eventQueue->close();
        m_connection->close();
        m_ctx.events.close();
        m_ctx.incoming.close();
        m_ctx.roomsRead.close();
        m_receipts->close();
        m_outbox->close();
    }
    // Flushed after the shutdown, and on repeated calls too, so that "sync closed" is among the
    // lines covered.
    co_await m_ctx.syncLog.flush();
}

void ChatSync::statusChanged(LinkStatus status)
{
    m_connection->statusChanged(status);
}

// ---- what the app says: the rooms, the foreground, the room on screen

void ChatSync::setForeground(bool foreground)
{
    // A repeated report of the same state must not start another catch-up or mark the room read
    // again.
    if (foreground == m_ctx.foreground)
        return;
    m_ctx.foreground = foreground;
    m_ctx.log(QString(foreground ? "foreground" : "background") + QStringLiteral(" socket=") + m_ctx.linkName());
    if (foreground) {
        // A room opened in the background is only recorded by setActiveRoom(). If room 7 was
        // chosen then, this is where it gets marked read.
        if (m_ctx.activeRoom)
            detach(m_receipts->markRoomRead(*m_ctx.activeRoom));
        // Coming back clears the record of the last catch-up before asking for a new one;
        // setActiveRoom() asks without clearing it.
        m_connection->forgetLastCatchUp();
        m_connection->catchUp();
    }
}

void ChatSync::setActiveRoom(std::optional<std::int64_t> roomId)
{
    // Only the log line depends on a change. Setting the same room again in the foreground still
    // marks it read and asks for a catch-up.
    if (roomId != m_ctx.activeRoom)
        m_ctx.log(QStringLiteral("active room ") + (roomId ? QString::number(*roomId) : QStringLiteral("-")) +
                  QStringLiteral(" socket=") + m_ctx.linkName());
    m_ctx.activeRoom = roomId;
    if (roomId && m_ctx.foreground) {
        detach(m_receipts->markRoomRead(*roomId));
        m_connection->catchUp();
    }
}

// Compares the new list with the old one before the receipts and the link see it. Direct rooms
// that are new, or whose interaction epoch or block state changed, have their stale outgoing
// entries expired. An epoch going from 3 to 4 triggers this, and so does lifting a block; an
// unchanged room is left alone.
void ChatSync::setRooms(QList<Room> rooms)
{
    // The old rooms are copied out first, because the assignment below replaces the list they
    // would be compared with.
    QHash<std::int64_t, Room> previous;
    for (const Room &room : m_ctx.rooms)
        previous.insert(room.id, room);
    m_ctx.rooms = std::move(rooms);
    for (const Room &room : m_ctx.rooms) {
        if (room.kind == QLatin1String("group"))
            continue;
        const auto before = previous.constFind(room.id);
        const bool isNew = before == previous.cend();
        // isNew has to be tested first: for a new room the iterator is at the end and must not be
        // dereferenced. On the first call each non-group room counts as new.
        if (isNew || before->interactionEpoch != room.interactionEpoch || before->blockedByMe != room.blockedByMe) {
            m_outbox->expireStaleOutbox(room.id);
            if (room.blockedByMe && !m_ctx.closed)
                m_ctx.roomsRead.add(room.id);
        }
    }
    // The marks of the new list are taken over before the flush below, which therefore works with
    // them.
    m_receipts->takeRoomMarks(m_ctx.rooms);
    if (m_ctx.online() && !m_ctx.closed) {
        // This method cannot await, so both tasks run detached and a failure in either is dropped.
        detach(m_connection->joinAndLeave());
        detach(m_receipts->flush());
    }
}

// ---- the jobs behind the engine

QCoro::Task<> ChatSync::ensureJoined(std::int64_t roomId)
{
    // The awaited job belongs to this object. Without the extra reference, the last owner letting
    // go during the await would destroy the job while its coroutine is suspended; the forwarding
    // methods below do the same.
    auto self = shared_from_this();
    co_await m_connection->ensureJoined(roomId);
}

// The reference leads into the engine's state, so a caller that needs it beyond the engine's life
// has to copy the map.
const QMap<std::int64_t, std::int64_t> &ChatSync::peerReads() const
{
    return m_receipts->peerReads();
}

Stream<QMap<std::int64_t, std::int64_t>> ChatSync::peerReadsChanges() const
{
    return m_receipts->peerReadsChanges();
}

// Calls the queue's handler directly, whereas events from the socket come in through enqueue().
QCoro::Task<> ChatSync::handleEvent(Json event, bool queued)
{
    auto self = shared_from_this();
    co_await m_eventQueue->handleEvent(std::move(event), queued);
}

QCoro::Task<> ChatSync::applyMessage(Json message, bool historical)
{
    auto self = shared_from_this();
    co_await m_messages->applyMessage(std::move(message), historical);
}

QCoro::Task<PutResult> ChatSync::storeEntry(ChatEntry entry, bool historical)
{
    auto self = shared_from_this();
    co_return co_await m_messages->storeEntry(std::move(entry), historical);
}

QCoro::Task<> ChatSync::handleBatch(Json event)
{
    auto self = shared_from_this();
    co_await m_batches->handleBatch(std::move(event));
}

QCoro::Task<> ChatSync::handleHistory(Json event)
{
    auto self = shared_from_this();
    co_await m_batches->handleHistory(std::move(event));
}

QCoro::Task<> ChatSync::applySnapshot(Json event)
{
    auto self = shared_from_this();
    co_await m_batches->applySnapshot(std::move(event));
}

QCoro::Task<> ChatSync::markRoomRead(std::int64_t roomId)
{
    auto self = shared_from_this();
    co_await m_receipts->markRoomRead(roomId);
}

QCoro::Task<> ChatSync::flushReadReceipts()
{
    auto self = shared_from_this();
    co_await m_receipts->flush();
}

QCoro::Task<> ChatSync::eventQueue()
{
    auto self = shared_from_this();
    co_await m_eventQueue->drained();
}

int ChatSync::queuedEvents() const
{
    return m_eventQueue->queuedEvents();
}

const QString &ChatSync::deviceKey() const
{
    return m_connection->deviceKey();
}

std::int64_t ChatSync::noticeSnapshotThrough() const
{
    return m_connection->noticeSnapshotThrough();
}

// ---- sending

QCoro::Task<> ChatSync::sendText(std::int64_t roomId, QString text, QList<std::int64_t> mentions,
                                 std::optional<Quote> quote, std::function<void()> onQueued)
{
    auto self = shared_from_this();
    co_await m_outbox->sendText(roomId, std::move(text), std::move(mentions), std::move(quote), std::move(onQueued));
}

QCoro::Task<> ChatSync::sendLinkCard(std::int64_t roomId, LinkCard card)
{
    auto self = shared_from_this();
    co_await m_outbox->sendLinkCard(roomId, std::move(card));
}

QCoro::Task<> ChatSync::sendAttachment(std::int64_t roomId, QByteArray bytes, QString kind, QString name,
                                       bool original)
{
    auto self = shared_from_this();
    co_await m_outbox->sendAttachment(roomId, std::move(bytes), std::move(kind), std::move(name), original);
}

QCoro::Task<> ChatSync::sendVoice(std::int64_t roomId, QString path, int seconds)
{
    auto self = shared_from_this();
    co_await m_outbox->sendVoice(roomId, std::move(path), seconds);
}

QCoro::Task<> ChatSync::sendVideo(std::int64_t roomId, QString path, int seconds, std::optional<int> width,
                                  std::optional<int> height)
{
    auto self = shared_from_this();
    co_await m_outbox->sendVideo(roomId, std::move(path), seconds, width, height);
}

QCoro::Task<> ChatSync::sendComposed(std::int64_t roomId, std::vector<ComposedPart> parts,
                                     std::optional<Quote> quote, std::function<void()> onQueued)
{
    auto self = shared_from_this();
    co_await m_outbox->sendComposed(roomId, std::move(parts), std::move(quote), std::move(onQueued));
}

// The same operation as sendComposed(), which holds the engine itself. Nothing here touches the
// object after the await, so no extra reference is needed.
QCoro::Task<> ChatSync::sendParts(std::int64_t roomId, std::vector<ComposedPart> parts, std::optional<Quote> quote,
                                  std::function<void()> onQueued)
{
    co_await sendComposed(roomId, std::move(parts), std::move(quote), std::move(onQueued));
}

QCoro::Task<> ChatSync::forwardAttachment(ChatEntry entry, std::int64_t roomId)
{
    auto self = shared_from_this();
    co_await m_outbox->forwardAttachment(std::move(entry), roomId);
}

QCoro::Task<> ChatSync::mergeForward(std::int64_t sourceRoomId, QList<std::int64_t> messageIds, std::int64_t roomId)
{
    auto self = shared_from_this();
    co_await m_outbox->mergeForward(sourceRoomId, std::move(messageIds), roomId);
}

QCoro::Task<> ChatSync::forwardRecord(ChatEntry entry, std::int64_t roomId)
{
    auto self = shared_from_this();
    co_await m_outbox->forwardRecord(std::move(entry), roomId);
}

QCoro::Task<> ChatSync::recall(ChatEntry entry)
{
    auto self = shared_from_this();
    co_await m_outbox->recall(std::move(entry));
}

QCoro::Task<> ChatSync::discardUnsent(ChatEntry entry)
{
    auto self = shared_from_this();
    co_await m_outbox->discardUnsent(std::move(entry));
}

QCoro::Task<> ChatSync::deleteLocal(ChatEntry entry)
{
    auto self = shared_from_this();
    co_await m_outbox->deleteLocal(std::move(entry));
}

QCoro::Task<> ChatSync::clearHistory(std::int64_t roomId)
{
    auto self = shared_from_this();
    co_await m_outbox->clearHistory(roomId);
}

QCoro::Task<> ChatSync::resend(ChatEntry entry)
{
    auto self = shared_from_this();
    co_await m_outbox->resend(std::move(entry));
}

QCoro::Task<> ChatSync::scheduleText(std::int64_t roomId, QString text, std::int64_t dueAt)
{
    auto self = shared_from_this();
    co_await m_outbox->scheduleText(roomId, std::move(text), dueAt);
}

ChatEntry ChatSync::newOutgoingEntry(std::int64_t roomId, QString kind, OutgoingContent content)
{
    return m_outbox->newOutgoingEntry(roomId, std::move(kind), std::move(content));
}

// The marks returned can be handed to sendEntry() as its second argument; a caller without them
// passes nothing.
QCoro::Task<ChatSync::OutboxMarks> ChatSync::addPending(ChatEntry entry)
{
    auto self = shared_from_this();
    co_return co_await m_outbox->addPending(std::move(entry));
}

QCoro::Task<> ChatSync::sendEntry(ChatEntry entry, std::optional<OutboxMarks> known)
{
    auto self = shared_from_this();
    co_await m_outbox->sendEntry(std::move(entry), known);
}

bool ChatSync::hasRoom(std::int64_t roomId) const
{
    return m_outbox->hasRoom(roomId);
}

int ChatSync::activeOperations() const
{
    return m_outbox->activeOperations();
}

const QMap<QString, double> &ChatSync::uploadProgress() const
{
    return m_outbox->uploadProgress();
}

Stream<QMap<QString, double>> ChatSync::uploadProgressChanges() const
{
    return m_outbox->uploadProgressChanges();
}

} // namespace velmora
