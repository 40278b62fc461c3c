/*
 * Handles the link's events one after another and routes each by its type. enqueue appends to
 * m_queue and starts drain unless it is running; drain passes one event at a time to handleEvent
 * and awaits it before taking the next. m_queued and m_handled count events received and finished,
 * and drained uses them to wait for a given point in the stream. handleEvent also takes events
 * directly, with queued set for those that come from a delivery batch.
 */
#include "realtime/sync_event_queue.h"

#include "core/api/format_exception.h"
#include "core/async/shared_result.h"
#include "data/attachments.h"
#include "data/chat_interactions.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/chat_database.h"
#include "data/local/notice_store.h"
#include "realtime/chat_sync_support.h"
#include "realtime/read_receipts.h"
#include "realtime/sync_batches.h"
#include "realtime/sync_connection.h"
#include "realtime/sync_context.h"
#include "realtime/sync_message_store.h"

namespace velmora {

using namespace chatsync;

SyncEventQueue::SyncEventQueue(SyncContext &context, SyncConnection &connection, SyncBatches &batches,
                               SyncMessageStore &messages, ReadReceipts &receipts)
    : m_ctx(context), m_connection(connection), m_batches(batches), m_messages(messages), m_receipts(receipts)
{
}

SyncEventQueue::~SyncEventQueue() = default;

void SyncEventQueue::close()
{
    m_queue.clear();
    // The list is moved out first, so that whatever resolving a waiter sets off cannot change the
    // list being walked. An event already taken by drain runs on; its loop then ends.
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &waiter : waiters)
        waiter.second->resolve();
}

void SyncEventQueue::enqueue(Json event)
{
    if (m_ctx.closed)
        return;
    m_queue.push_back(std::move(event));
    ++m_queued;
    // drain sets m_draining before its first await, so a second event arriving meanwhile only
    // joins the queue and cannot start a second loop.
    if (!m_draining)
        drain();
}

QCoro::Task<> SyncEventQueue::drain()
{
    const auto hold = m_ctx.hold();
    m_draining = true;
    while (!m_queue.empty() && !m_ctx.closed) {
        Json event = std::move(m_queue.front());
        m_queue.pop_front();
        // The event is handed over whole (a history page is ~30 KB of JSON); only its type
        // is kept for the failure line.
        const QString type = jsonText(jsonField(event, "type"));
        // A failing event is logged and still counted as handled. Otherwise one bad event would
        // stop the queue and leave waiters hanging.
        std::exception_ptr failure;
        try {
            co_await handleEvent(std::move(event));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !m_ctx.closed)
            m_ctx.log(QStringLiteral("event ") + type + QStringLiteral(" failed: ") + shortErrorText(errorText(failure)));
        ++m_handled;
        releaseWaiters();
    }
    m_draining = false;
    // Dropped events (dispose) count as handled for whoever waits.
    m_handled = m_queued;
    releaseWaiters();
}

void SyncEventQueue::releaseWaiters()
{
    // Waiters are taken out of the list before any is resolved, so resolving cannot disturb the
    // erase. With m_handled at 5, waiters for 4 and 5 are released and one for 7 stays.
    std::vector<std::shared_ptr<SharedResult<std::monostate>>> ready;
    std::erase_if(m_waiters, [&](const auto &waiter) {
        if (waiter.first > m_handled)
            return false;
        ready.push_back(waiter.second);
        return true;
    });
    for (const auto &result : ready)
        result->resolve();
}

// The target is m_queued at the time of the call, so later arrivals do not prolong the wait: with
// 8 received and 5 handled, it completes at 8. It must not be awaited while handling a queued
// event, since m_handled rises only after that handler returns and the wait would be for itself.
QCoro::Task<> SyncEventQueue::drained()
{
    const auto hold = m_ctx.hold();
    if (m_ctx.closed || m_handled >= m_queued)
        co_return;
    auto result = std::make_shared<SharedResult<std::monostate>>();
    m_waiters.emplace_back(m_queued, result);
    SharedResult<std::monostate> waiting = *result;
    co_await waiting;
}

QCoro::Task<> SyncEventQueue::handleEvent(Json event, bool queued)
{
    const auto hold = m_ctx.hold();
    if (m_ctx.closed)
        co_return;
    const QString type = jsonText(jsonField(event, "type"));
    // Holds a reference to event, so it must not be called on a path that has moved the event
    // away. It checks closed itself because it may run after an await.
    const auto forward = [this, &event] {
        if (!m_ctx.closed)
            m_ctx.events.add(event);
    };
    if (type == QLatin1String("app_sync_batch")) {
        co_await m_batches.handleBatch(std::move(event));
    } else if (type == QLatin1String("app_sync_history")) {
        co_await m_batches.handleHistory(std::move(event));
    } else if (type == QLatin1String("chat_available") || type == QLatin1String("chat_directory_changed") ||
               type == QLatin1String("insite_read") || type == QLatin1String("insite.message") ||
               type == QLatin1String("chat_sync_noop") || type == QLatin1String("transport_closed") ||
               type == QLatin1String("user_joined") || type == QLatin1String("user_left")) {
        // Nothing to do.
    } else if (type == QLatin1String("chat_encryption_access")) {
        if (!queued)
            forward();
    } else if (type == QLatin1String("chat_directory_snapshot")) {
        if (queued)
            co_await m_batches.applySnapshot(std::move(event));
        else
            forward();
    } else if (type == QLatin1String("service_notice")) {
        if (queued)
            co_await storeNotice(event);
    } else if (type == QLatin1String("service_notice_deleted")) {
        if (queued)
            co_await LocalNoticeStore(m_ctx.database.get()).deleteNotice(jsonInt(jsonField(event, "notice_id")));
        else
            forward();
    } else if (type == QLatin1String("chat_interaction")) {
        co_await saveInteraction(m_ctx.database.get(), event);
    } else if (type == QLatin1String("chat_read")) {
        co_await m_receipts.ownRead(event);
    } else if (type == QLatin1String("chat_peer_read")) {
        co_await m_receipts.peerRead(event);
    } else if (type == QLatin1String("chat_room_purged")) {
        co_await purgeRoom(event);
    } else if (type == QLatin1String("chat_message")) {
        co_await m_messages.applyMessage(std::move(event));
    } else if (type == QLatin1String("voip_ended") || type == QLatin1String("conference_ended")) {
        // The call screens must learn that the call ended even when its record cannot be kept.
        std::exception_ptr failure;
        try {
            co_await storeCall(event);
        } catch (...) {
            failure = std::current_exception();
        }
        forward();
        if (failure)
            std::rethrow_exception(failure);
    } else if (type == QLatin1String("errand_changed")) {
        // A change made while this device was offline still has to move the errand lists on.
        forward();
    } else if (queued) {
        // An unknown type from a batch has to fail visibly to the caller that dispatched it;
        // outside a batch it is simply passed to the listeners.
        throw FormatException(QStringLiteral("Unsupported queued event"));
    } else {
        forward();
    }
}

// Every notice goes to the store, but only a new, unread one beyond the snapshot boundary is
// announced. With a boundary of 120, notice 118 is stored silently and an unread 121 is sent on. A
// missing is_read counts as unread.
QCoro::Task<> SyncEventQueue::storeNotice(const Json &event)
{
    const auto hold = m_ctx.hold();
    const Json notice = event;
    const bool isNew = co_await LocalNoticeStore(m_ctx.database.get()).putNotice(notice);
    const auto id = integer(jsonField(notice, "id"));
    if (isNew && jsonField(notice, "is_read") != Json(true) && id && *id > m_connection.noticeSnapshotThrough() && !m_ctx.closed)
        m_ctx.events.add(notice);
}

// Without a call object nothing is stored and no error is raised; handleEvent forwards the event
// either way.
QCoro::Task<> SyncEventQueue::storeCall(const Json &event)
{
    const auto hold = m_ctx.hold();
    const Json call = jsonField(event, "call");
    if (!call.is_object())
        co_return;
    const bool group = jsonText(jsonField(event, "type")) == QLatin1String("conference_ended");
    co_await m_messages.storeEntry(ChatEntry::fromCall(CallRecord::fromJson(call, group)));
}

QCoro::Task<> SyncEventQueue::purgeRoom(const Json &event)
{
    const auto hold = m_ctx.hold();
    const auto room = integer(jsonField(event, "room_id"));
    if (!room || *room <= 0)
        co_return;
    // A bound of zero or less is treated like a missing one, so clearRoom gets either a positive
    // bound or none.
    std::optional<std::int64_t> through = integer(jsonField(event, "through"));
    if (through && *through <= 0)
        through.reset();
    const ClearedRoom cleared = co_await m_ctx.database->clearRoom(*room, through);
    for (const QString &path : cleared.attachments)
        if (m_ctx.attachments)
            co_await m_ctx.attachments->deleteFile(path);
    if (!m_ctx.closed)
        m_ctx.roomsRead.add(*room);
    co_await m_ctx.database->saveDraft(*room, QString());
    m_receipts.forgetApplied(*room);
    const QString id = QString::number(*room);
    // Clears the values kept under the room, its messages and its client message ids in one
    // transaction, so no partial set remains. For room 42 the keys include "background.42".
    co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        for (const char *prefix : {kReadAppliedPrefix, kReadPendingPrefix, "schedule.request.", "background."})
            t.deleteValue(QLatin1String(prefix) + id);
        for (const std::int64_t message : cleared.messageIds)
            t.deleteValue(QLatin1String(kPendingKeyPrefix) + QString::number(message));
        for (const QString &client : cleared.clientMessageIds)
            for (const char *prefix : {"schedule.draft.", "chat.outbox.epoch.", "e2ee.intent.", "e2ee.outbox."})
                t.deleteValue(QLatin1String(prefix) + client);
        // The closing dot matters: "interaction.4." does not match keys of room 42, while
        // "interaction.4" would.
        const QString interactions = QStringLiteral("interaction.") + id + QLatin1Char('.');
        for (const QString &key : t.valuesWithPrefix(interactions).keys())
            t.deleteValue(key);
    });
    co_await m_receipts.forgetPeer(*room);
}

} // namespace velmora
