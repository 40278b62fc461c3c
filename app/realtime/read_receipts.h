#pragma once

// Read receipts in both directions: how far this user has read each room (marked here or on
// another device) and the receipts still to send, and how far the other side of each room has
// read. Part of the sync engine; UI thread only.

#include "core/json/json.h"
#include "core/state/stream.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

class ClockTimer;
struct Room;
struct SyncContext;

class ReadReceipts {
public:
    explicit ReadReceipts(SyncContext &context);
    ~ReadReceipts();
    ReadReceipts(const ReadReceipts &) = delete;
    ReadReceipts &operator=(const ReadReceipts &) = delete;

    // At start: recounts the unread entries of the given rooms, then applies the read marks of
    // the cached directory and restores the receipts already applied and the peers' marks.
    QCoro::Task<> recount(QList<std::int64_t> rooms);
    QCoro::Task<> restore();

    // Marks the room read here, then sends what is pending.
    QCoro::Task<> markRoomRead(std::int64_t roomId);
    QCoro::Task<> flush();
    // An own read mark ("chat_read") and a peer's ("chat_peer_read").
    QCoro::Task<> ownRead(const Json &event);
    QCoro::Task<> peerRead(const Json &event);
    // Raises the peers' marks to those the directory's rooms carry.
    void takeRoomMarks(const QList<Room> &rooms);
    // Forgets a purged room's receipt, then its peer's mark.
    void forgetApplied(std::int64_t roomId) { m_appliedReads.remove(roomId); }
    QCoro::Task<> forgetPeer(std::int64_t roomId);

    const QMap<std::int64_t, std::int64_t> &peerReads() const { return m_peerReads; }
    Stream<QMap<std::int64_t, std::int64_t>> peerReadsChanges() const { return m_peerReadsChanges.stream(); }
    void cancelRetry();
    void close();

private:
    void publishPeerReads(QMap<std::int64_t, std::int64_t> reads);
    QString peerReadsText() const;
    void raiseApplied(std::int64_t roomId, std::int64_t messageId);
    void scheduleRetry(std::chrono::milliseconds delay);

    SyncContext &m_ctx;
    QMap<std::int64_t, std::int64_t> m_peerReads;
    StreamController<QMap<std::int64_t, std::int64_t>> m_peerReadsChanges;
    QHash<std::int64_t, std::int64_t> m_appliedReads;
    std::unique_ptr<ClockTimer> m_retryTimer;
    bool m_flushing = false;
    bool m_flushRequested = false;
    int m_failures = 0;
};

} // namespace velmora
