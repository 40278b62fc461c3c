// The inbound event queue alone: events are handled one at a time in arrival order, a
// failing one is logged and the queue goes on, and closing drops what waits.
#include "core/api/format_exception.h"
#include "sync_jobs_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestSyncEventQueue : public QObject, test::SyncJobsFixture {
    Q_OBJECT

    static Json peerRead(std::int64_t room, std::int64_t message)
    {
        Json event = Json::object();
        event["type"] = "chat_peer_read";
        event["room_id"] = room;
        event["message_id"] = message;
        return event;
    }

private slots:
    void init()
    {
        if (!openJobs())
            QSKIP("the fake service cannot listen");
    }

    void cleanup() { closeJobs(); }

    // Each event waits for the one before it, a failure only costs a log line, and drained()
    // completes once everything received so far was handled.
    void eventsRunOneAtATimeInOrder()
    {
        QList<Json> seen;
        std::vector<Subscription> watches;
        QList<std::int64_t> marks;
        watches.push_back(ctx->events.stream().listen([&seen](const Json &e) { seen << e; }));
        watches.push_back(receipts->peerReadsChanges().listen(
            [&marks](const QMap<std::int64_t, std::int64_t> &reads) { marks << reads.value(3); }));
        Json badBatch = Json::object();
        badBatch["type"] = "app_sync_batch";
        badBatch["list"] = "none";
        Json forwarded = Json::object();
        forwarded["type"] = "something_new";
        queue->enqueue(peerRead(3, 5));
        queue->enqueue(badBatch);
        queue->enqueue(forwarded);
        queue->enqueue(peerRead(3, 9));
        runTask(queue->drained());
        QCOMPARE(queue->queuedEvents(), 0);
        QCOMPARE(marks, (QList<std::int64_t>{5, 9}));
        QVERIFY(hasLine(QStringLiteral("batch rejected: invalid list")));
        QVERIFY(hasLine(QStringLiteral("event app_sync_batch failed: FormatException: Invalid delivery batch")));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(jsonText(seen[0]["type"]), QStringLiteral("something_new"));
    }

    // Inside a batch an unknown type is refused; outside it is passed on.
    void unknownQueuedEventsAreRefused()
    {
        Json unknown = Json::object();
        unknown["type"] = "something_new";
        bool refused = false;
        try {
            runTask(queue->handleEvent(unknown, true));
        } catch (const FormatException &e) {
            refused = e.message() == QStringLiteral("Unsupported queued event");
        }
        QVERIFY(refused);
    }

    // A closed engine drops the queued events and releases whoever waits for them.
    void closingDropsWhatWaits()
    {
        ctx->closed = true;
        queue->close();
        queue->enqueue(peerRead(3, 5));
        runTask(queue->drained());
        QCOMPARE(queue->queuedEvents(), 0);
        QVERIFY(receipts->peerReads().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSyncEventQueue)
#include "tst_sync_event_queue.moc"
