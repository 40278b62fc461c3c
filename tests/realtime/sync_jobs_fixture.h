/*
 * Creates the context first and then each job from references to those made before it; closeJobs()
 * releases them in the opposite order. The batches job is made before the queue yet may have to
 * reach it, so its callbacks go through the fixture and look up what they need when called. A test
 * calls openJobs() and checks its result, sets `directory` to choose the rooms a fetch returns,
 * then reads `dispatched` and `roomsSet` to see what the job passed on.
 */
#pragma once

// The sync engine's jobs wired as the engine wires them, over an engine fixture whose link is
// made but never started (offline): each job can be driven alone. The dispatch the batches
// job calls back is recorded here, or handed to the event queue when `dispatchToQueue`.

#include "engine_fixture.h"
#include "fake_sync.h"
#include "realtime/read_receipts.h"
#include "realtime/sync_batches.h"
#include "realtime/sync_connection.h"
#include "realtime/sync_context.h"
#include "realtime/sync_event_queue.h"
#include "realtime/sync_message_store.h"
#include "realtime/sync_outbox.h"

#include <functional>
#include <memory>

namespace velmora::test {

struct SyncJobsFixture : EngineFixture {
    static constexpr std::int64_t kMe = 7;

    std::shared_ptr<int> alive;
    std::unique_ptr<SyncContext> ctx;
    std::unique_ptr<ReadReceipts> receipts;
    std::unique_ptr<SyncConnection> connection;
    std::unique_ptr<SyncMessageStore> messages;
    std::unique_ptr<SyncBatches> batches;
    std::unique_ptr<SyncEventQueue> queue;
    std::unique_ptr<SyncOutbox> outbox;
    QList<std::pair<Json, bool>> dispatched;
    std::function<QCoro::Task<>(Json, bool)> onDispatch;
    bool dispatchToQueue = false;
    QList<Room> directory;
    QList<QList<Room>> roomsSet;

    bool openJobs()
    {
        if (!openFixture())
            return false;
        makeSocket();
        alive = std::make_shared<int>(0);
        ctx = std::make_unique<SyncContext>(AppUser{kMe, QStringLiteral("Me"), {}, {}}, db, repo, socket.get(),
                                            nullptr, nullptr, clock.get(), RandomSource{}, true);
        // The context gets only a weak reference, so it cannot prolong the life of `alive` by
        // itself: once closeJobs() has dropped it and no caller holds a locked copy, keepAlive()
        // returns null.
        std::weak_ptr<int> weak = alive;
        ctx->keepAlive = [weak] { return std::shared_ptr<const void>(weak.lock()); };
        receipts = std::make_unique<ReadReceipts>(*ctx);
        connection = std::make_unique<SyncConnection>(*ctx, *receipts, std::chrono::milliseconds(5'000));
        messages = std::make_unique<SyncMessageStore>(*ctx, *receipts);
        batches = std::make_unique<SyncBatches>(
            *ctx, *connection, *messages, *receipts,
            [this](Json event, bool queued) -> QCoro::Task<> {
                // `queue` is made after this lambda and read at the time of the call, so with
                // `dispatchToQueue` set nothing may be dispatched before openJobs() has finished.
                if (dispatchToQueue)
                    return queue->handleEvent(std::move(event), queued);
                // The record takes a copy because the next line moves the event into the hook.
                dispatched.append({event, queued});
                return onDispatch ? onDispatch(std::move(event), queued) : []() -> QCoro::Task<> { co_return; }();
            },
            [this]() -> QCoro::Task<QList<Room>> {
                const QList<Room> rooms = directory;
                co_return rooms;
            },
            [this](QList<Room> rooms) {
                roomsSet.append(rooms);
                ctx->rooms = std::move(rooms);
            });
        queue = std::make_unique<SyncEventQueue>(*ctx, *connection, *batches, *messages, *receipts);
        outbox = std::make_unique<SyncOutbox>(*ctx, *connection, *messages, *queue, nullptr);
        return true;
    }

    void closeJobs()
    {
        // Skipped when openJobs() failed before making the context, or when the test has set
        // `closed` itself; the resets below accept null pointers.
        if (ctx && !ctx->closed) {
            ctx->closed = true;
            queue->close();
            connection->close();
        }
        outbox.reset();
        queue.reset();
        batches.reset();
        messages.reset();
        connection.reset();
        receipts.reset();
        ctx.reset();
        alive.reset();
        closeFixture();
    }

    bool hasLine(const QString &part) const
    {
        for (const QString &line : ctx->syncLog.lines())
            if (line.contains(part))
                return true;
        return false;
    }
};

inline Room directRoom(std::int64_t id)
{
    Room r;
    r.id = id;
    r.kind = QStringLiteral("direct");
    return r;
}

} // namespace velmora::test
