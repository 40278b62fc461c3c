#pragma once

// The sync frames the service pushes after a sync start: delivery batches (each item handled
// as a queued event and acknowledged), history pages (stored whole and acknowledged per page)
// and directory snapshots.

#include "core/json/json.h"
#include "data/chat_models.h"

#include <QList>
#include <functional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ReadReceipts;
class SyncConnection;
class SyncMessageStore;
struct SyncContext;

class SyncBatches {
public:
    static constexpr int kMaxBatch = 100;
    // Handles one event (queued or not) as the engine's dispatch does.
    using Dispatch = std::function<QCoro::Task<>(Json event, bool queued)>;
    // Reloads the directory and the contacts; answers the directory's rooms.
    using RefreshDirectory = std::function<QCoro::Task<QList<Room>>()>;
    using SetRooms = std::function<void(QList<Room>)>;

    SyncBatches(SyncContext &context, SyncConnection &connection, SyncMessageStore &messages,
                ReadReceipts &receipts, Dispatch dispatch, RefreshDirectory refreshDirectory, SetRooms setRooms);

    QCoro::Task<> handleBatch(Json event);
    QCoro::Task<> handleHistory(Json event);
    QCoro::Task<> applySnapshot(Json event);

private:
    SyncContext &m_ctx;
    SyncConnection &m_connection;
    SyncMessageStore &m_messages;
    ReadReceipts &m_receipts;
    Dispatch m_dispatch;
    RefreshDirectory m_refreshDirectory;
    SetRooms m_setRooms;
};

} // namespace velmora
