#pragma once

// The sync engine's inbound events: every event of the link joins one queue and is handled
// strictly in arrival order, one at a time; the dispatch by "type" sends each to the job that
// handles it, stores service notices and call records, purges rooms, and passes on to the
// engine's event stream what others listen for.

#include "core/json/json.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class ReadReceipts;
class SyncBatches;
class SyncConnection;
class SyncMessageStore;
struct SyncContext;
template <typename T> class SharedResult;

class SyncEventQueue {
public:
    SyncEventQueue(SyncContext &context, SyncConnection &connection, SyncBatches &batches,
                   SyncMessageStore &messages, ReadReceipts &receipts);
    ~SyncEventQueue();
    SyncEventQueue(const SyncEventQueue &) = delete;
    SyncEventQueue &operator=(const SyncEventQueue &) = delete;

    void enqueue(Json event);
    QCoro::Task<> handleEvent(Json event, bool queued = false);
    // Completes once every event received so far has been handled.
    QCoro::Task<> drained();
    // Events received and not yet handled, the one being handled included.
    int queuedEvents() const { return static_cast<int>(m_queue.size()) + (m_draining ? 1 : 0); }
    // Drops what is queued and releases whoever waits.
    void close();

private:
    QCoro::Task<> drain();
    void releaseWaiters();
    QCoro::Task<> purgeRoom(const Json &event);
    QCoro::Task<> storeCall(const Json &event);
    QCoro::Task<> storeNotice(const Json &event);

    SyncContext &m_ctx;
    SyncConnection &m_connection;
    SyncBatches &m_batches;
    SyncMessageStore &m_messages;
    ReadReceipts &m_receipts;
    std::deque<Json> m_queue;
    bool m_draining = false;
    std::int64_t m_queued = 0;
    std::int64_t m_handled = 0;
    std::vector<std::pair<std::int64_t, std::shared_ptr<SharedResult<std::monostate>>>> m_waiters;
};

} // namespace velmora
