/*
 * Tracks two sets of read positions per room: how far this user has read and how far the other
 * side has. Marking a room read stores a pending receipt in the database, and flush sends it
 * through the repository, applies it locally and deletes it. Events from the service and the
 * cached directory feed the same positions, which are merged by keeping the higher message id.
 * Peer positions live in m_peerReads and are republished as a whole map on change, while
 * m_appliedReads keeps flush from sending what is already covered. The coroutines take a hold on
 * the context before their first suspension.
 */
#include "realtime/read_receipts.h"

#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "realtime/chat_sync_support.h"
#include "realtime/sync_context.h"

#include <QSet>
#include <algorithm>

namespace velmora {

using namespace chatsync;

ReadReceipts::ReadReceipts(SyncContext &context) : m_ctx(context) {}

ReadReceipts::~ReadReceipts() = default;

// Position 0 is passed for each room, so no new read position is brought in by this call.
QCoro::Task<> ReadReceipts::recount(QList<std::int64_t> rooms)
{
    const auto hold = m_ctx.hold();
    for (const std::int64_t room : rooms)
        co_await m_ctx.database->applyReadThrough(room, 0, m_ctx.user.id);
}

// Database reads suspend in between, so stored positions are merged by maximum with what the maps
// hold by then instead of replacing them.
QCoro::Task<> ReadReceipts::restore()
{
    const auto hold = m_ctx.hold();
    const std::int64_t me = m_ctx.user.id;
    const QList<Room> cached = cachedRooms(co_await m_ctx.database->readValue(kDirectoryCacheKey));
    for (const Room &room : cached)
        if (room.readMessageId >= 1)
            co_await m_ctx.database->applyReadThrough(room.id, room.readMessageId, me);

    const QMap<QString, QString> applied = co_await m_ctx.database->valuesWithPrefix(kReadAppliedPrefix);
    for (const QString &value : applied) {
        const Json record = parseJson(value);
        const auto room = integer(jsonField(record, "room_id"));
        const auto message = integer(jsonField(record, "message_id"));
        // A room not in the map yet counts as 0. With 50 held and 42 stored, 50 stays.
        if (room && message)
            m_appliedReads[*room] = std::max(m_appliedReads.value(*room), *message);
    }

    if (const auto peers = co_await m_ctx.database->readValue(kPeerReadsKey)) {
        const Json map = parseJson(*peers);
        if (map.is_object()) {
            QMap<std::int64_t, std::int64_t> merged = m_peerReads;
            for (auto it = map.begin(); it != map.end(); ++it) {
                const auto room = textInt(QString::fromStdString(it.key()));
                const auto message = integer(it.value());
                if (room && message)
                    merged[*room] = std::max(merged.value(*room), *message);
            }
            publishPeerReads(std::move(merged));
        }
    }
}

void ReadReceipts::cancelRetry()
{
    m_retryTimer.reset();
}

void ReadReceipts::close()
{
    m_peerReadsChanges.close();
}

// Malformed ids are ignored, but message 0 passes. Raising the applied position here spares flush
// a request: after an own mark at 60, a pending receipt at 55 for that room is cleared without
// being sent.
QCoro::Task<> ReadReceipts::ownRead(const Json &event)
{
    const auto hold = m_ctx.hold();
    const auto room = integer(jsonField(event, "room_id"));
    const auto message = integer(jsonField(event, "message_id"));
    if (!room || *room <= 0 || !message || *message < 0)
        co_return;
    const bool allRead = co_await m_ctx.database->applyReadThrough(*room, *message, m_ctx.user.id);
    raiseApplied(*room, *message);
    if (allRead && !m_ctx.closed)
        m_ctx.roomsRead.add(*room);
}

// Positions only move forward: with 30 held, an event for 30 or 25 is dropped before anything is
// published or written.
QCoro::Task<> ReadReceipts::peerRead(const Json &event)
{
    const auto hold = m_ctx.hold();
    const auto room = integer(jsonField(event, "room_id"));
    const auto message = integer(jsonField(event, "message_id"));
    if (!room || !message || *message <= m_peerReads.value(*room))
        co_return;
    QMap<std::int64_t, std::int64_t> reads = m_peerReads;
    reads[*room] = *message;
    // Has to come before putValue, because peerReadsText serializes m_peerReads and not the local
    // copy.
    publishPeerReads(std::move(reads));
    co_await m_ctx.database->putValue(kPeerReadsKey, peerReadsText());
}

// Works on a copy and publishes at most once however many rooms rise. Only memory and the stream
// change here; the database is not written.
void ReadReceipts::takeRoomMarks(const QList<Room> &rooms)
{
    QMap<std::int64_t, std::int64_t> reads = m_peerReads;
    bool raised = false;
    for (const Room &room : rooms) {
        if (room.peerReadMessageId && *room.peerReadMessageId > reads.value(room.id)) {
            reads[room.id] = *room.peerReadMessageId;
            raised = true;
        }
    }
    if (raised)
        publishPeerReads(std::move(reads));
}

QCoro::Task<> ReadReceipts::forgetPeer(std::int64_t roomId)
{
    const auto hold = m_ctx.hold();
    if (!m_peerReads.contains(roomId))
        co_return;
    QMap<std::int64_t, std::int64_t> reads = m_peerReads;
    reads.remove(roomId);
    publishPeerReads(std::move(reads));
    co_await m_ctx.database->putValue(kPeerReadsKey, peerReadsText());
}

// The single place where m_peerReads is replaced. The map is updated even after the context has
// closed, but listeners are then no longer told.
void ReadReceipts::publishPeerReads(QMap<std::int64_t, std::int64_t> reads)
{
    m_peerReads = std::move(reads);
    if (!m_ctx.closed)
        m_peerReadsChanges.add(m_peerReads);
}

QString ReadReceipts::peerReadsText() const
{
    // JSON keys must be text, so room ids are written as decimal strings, which restore turns back
    // with textInt.
    Json map = Json::object();
    for (auto it = m_peerReads.cbegin(); it != m_peerReads.cend(); ++it)
        map[QString::number(it.key()).toStdString()] = it.value();
    return compactJsonText(map);
}

void ReadReceipts::raiseApplied(std::int64_t roomId, std::int64_t messageId)
{
    if (messageId > m_appliedReads.value(roomId))
        m_appliedReads[roomId] = messageId;
}

QCoro::Task<> ReadReceipts::markRoomRead(std::int64_t roomId)
{
    const auto hold = m_ctx.hold();
    // Clearing and queueing share one transaction. The room is cleared only when nothing sealed
    // lies after the read marker, yet the receipt is queued either way if the readable position is
    // ahead: marker 30 and position 42 store a receipt for 42, while 30 and 30 store none.
    auto mark = [roomId](ChatTransaction &t) {
        const std::int64_t position = t.readableThrough(roomId);
        const std::int64_t marker = t.readMarker(roomId);
        bool cleared = false;
        if (!t.hasSealedAfter(roomId, marker)) {
            t.markRoomRead(roomId);
            cleared = true;
        }
        if (position > marker) {
            Json pending{{"room_id", roomId}, {"message_id", position}};
            t.putValue(QLatin1String(kReadPendingPrefix) + QString::number(roomId), compactJsonText(pending));
        }
        return cleared;
    };
    const bool marked = co_await m_ctx.database->transaction(std::move(mark));
    if (marked && !m_ctx.closed)
        m_ctx.roomsRead.add(roomId);
    // flush handles its own sending errors, so a failed request does not make marking the room
    // fail; the receipt stays stored.
    co_await flush();
}

void ReadReceipts::scheduleRetry(std::chrono::milliseconds delay)
{
    // Only a weak reference goes into the timer, so a waiting retry does not keep the engine
    // alive, and `this` is touched only if the lock succeeds.
    std::weak_ptr<const void> weak = m_ctx.hold();
    m_retryTimer = m_ctx.clock.singleShot(delay, [weak, this] {
        if (const auto alive = weak.lock())
            detach(flush());
    });
}

// One flush runs at a time. A call made meanwhile only sets m_flushRequested and returns, and the
// running loop then reads the pending receipts once more, so its caller may resume before its
// receipt is sent.
QCoro::Task<> ReadReceipts::flush()
{
    const auto hold = m_ctx.hold();
    m_flushRequested = true;
    if (m_ctx.closed || !m_ctx.online() || m_flushing)
        co_return;
    m_flushing = true;
    m_retryTimer.reset();
    // Receipts the service refused in this flush; later passes do not ask again.
    QSet<QString> refused;
    try {
        for (;;) {
            if (!m_flushRequested || m_ctx.closed || !m_ctx.online()) {
                m_failures = 0;
                break;
            }
            // Lowered before the database read, so that a request arriving during that read or the
            // sending causes another pass.
            m_flushRequested = false;
            const QMap<QString, QString> pending = co_await m_ctx.database->valuesWithPrefix(kReadPendingPrefix);
            for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
                const QString &value = it.value();
                // The key is the stored text, not the room: a refused receipt at 40 does not hold
                // back a newer one at 45 for the same room.
                if (refused.contains(value))
                    continue;
                const Json record = parseJson(value);
                const std::int64_t room = jsonInt(jsonField(record, "room_id"));
                const std::int64_t message = jsonInt(jsonField(record, "message_id"));
                const bool known = std::any_of(m_ctx.rooms.cbegin(), m_ctx.rooms.cend(),
                                               [room](const Room &r) { return r.id == room; });
                // Receipts for rooms not in the current list stay stored and are looked at again
                // by a later pass.
                if (message < 1 || !known)
                    continue;
                // A position already applied skips the request but still goes through the
                // transaction below, which removes the leftover receipt.
                if (m_appliedReads.value(room) < message) {
                    // A refusal of one room's receipt leaves it queued for the next flush and
                    // goes on with the other rooms; only a rejected session stops the pass.
                    bool wasRefused = false;
                    try {
                        co_await m_ctx.repository->markChatRead(room, message);
                    } catch (const ApiException &e) {
                        // Link trouble, a 5xx status or an authentication failure ends the whole
                        // pass, since the other rooms would likely meet the same.
                        if (e.isNetworkFailure() || (e.status() && *e.status() >= 500) || e.isAuthFailure())
                            throw;
                        wasRefused = true;
                    }
                    if (wasRefused) {
                        refused.insert(value);
                        continue;
                    }
                }
                if (m_ctx.closed) {
                    // This early return bypasses the reset at the end; leaving the flag set would
                    // block later flushes.
                    m_flushing = false;
                    co_return;
                }
                const std::int64_t me = m_ctx.user.id;
                auto apply = [room, message, me](ChatTransaction &t) {
                    t.applyReadThrough(room, message, me);
                    const QString key = QLatin1String(kReadPendingPrefix) + QString::number(room);
                    // The user may have read further while the request was under way. If 40 was
                    // sent and 45 is stored by now, the receipt stays for the next pass.
                    if (const auto stored = t.readValue(key))
                        if (jsonInt(jsonField(parseJson(*stored), "message_id")) <= message)
                            t.deleteValue(key);
                };
                co_await m_ctx.database->transaction(std::move(apply));
                raiseApplied(room, message);
            }
        }
    } catch (...) {
        if (!m_ctx.closed && m_ctx.online()) {
            bool retry = true;
            try {
                // Rethrown only to sort it by type. An ApiException is retried for network
                // failures and 5xx, so a rejected session is not; an exception of another type is
                // retried.
                throw;
            } catch (const ApiException &e) {
                retry = e.isNetworkFailure() || (e.status() && *e.status() >= 500);
            } catch (...) {
            }
            if (retry) {
                const int n = m_failures++;
                // The wait doubles from 5 seconds and stops growing at 80: 5, 10, 20, 40, 80, 80.
                // A pass that runs to its end resets the count.
                scheduleRetry(std::chrono::seconds(5 << std::min(n, 4)));
            }
        }
    }
    m_flushing = false;
}

} // namespace velmora
