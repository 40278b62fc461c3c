// The outbox alone, offline: new entries and their order, what a pending entry stores, the
// failures a send leaves on its entry, and sends cut off by the end of the last run.
#include "core/api/api_exception.h"
#include "sync_jobs_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestSyncOutbox : public QObject, test::SyncJobsFixture {
    Q_OBJECT

    std::optional<ChatEntry> stored(const ChatEntry &entry) { return runTask(db->entryByKey(entry.entryKey)); }

private slots:
    void init()
    {
        if (!openJobs())
            QSKIP("the fake service cannot listen");
    }

    void cleanup() { closeJobs(); }

    // Entries made in one instant keep the order they were made in.
    void newEntriesArePendingAndOrdered()
    {
        const ChatEntry first = outbox->newOutgoingEntry(3, QStringLiteral("text"));
        const ChatEntry second = outbox->newOutgoingEntry(3, QStringLiteral("text"));
        QCOMPARE(first.entryKey, QStringLiteral("pending:") + first.clientMessageId);
        QCOMPARE(first.clientMessageId.size(), 32);
        QCOMPARE(first.userId, kMe);
        QCOMPARE(first.delivery, Delivery::sending);
        QVERIFY(second.sortId > first.sortId);
        QVERIFY(first.clientMessageId != second.clientMessageId);
    }

    // A blocked room refuses the entry before anything is stored; otherwise the entry is
    // stored with the room's epoch.
    void pendingEntriesKeepTheirEpoch()
    {
        Room blocked = test::directRoom(4);
        blocked.blockedByMe = true;
        Room open = test::directRoom(3);
        open.interactionEpoch = 6;
        ctx->rooms = {open, blocked};
        const ChatEntry refused = outbox->newOutgoingEntry(4, QStringLiteral("text"));
        QString code;
        try {
            runTask(outbox->addPending(refused));
        } catch (const ApiException &e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("CHAT_CONTACT_UNAVAILABLE"));
        QVERIFY(!stored(refused));

        const ChatEntry entry = outbox->newOutgoingEntry(3, QStringLiteral("text"));
        const SyncOutbox::Marks marks = runTask(outbox->addPending(entry));
        QVERIFY(marks.exists);
        QCOMPARE(marks.epoch, 6);
        QVERIFY(!marks.encrypted);
        QVERIFY(stored(entry));
    }

    // A send that cannot go out is stored as failed with its code, never lost.
    void failedSendsStayOnTheirEntry()
    {
        ctx->rooms = {test::directRoom(3)};
        OutgoingContent content;
        content.body = QStringLiteral("hello");
        const ChatEntry offline = outbox->newOutgoingEntry(3, QStringLiteral("text"), content);
        runTask(outbox->sendEntry(offline, runTask(outbox->addPending(offline))));
        QCOMPARE(stored(offline)->delivery, Delivery::failed);
        QCOMPARE(stored(offline)->error, std::optional<QString>(QStringLiteral("OFFLINE")));

        const ChatEntry gone = outbox->newOutgoingEntry(5, QStringLiteral("text"), content);
        runTask(outbox->addPending(gone));
        runTask(outbox->sendEntry(gone));
        QCOMPARE(stored(gone)->error, std::optional<QString>(QStringLiteral("ROOM_GONE")));
    }

    // What was still sending when the last run ended becomes failed: a text as unconfirmed,
    // a file as an interrupted upload.
    void sendsCutOffByTheLastRunFail()
    {
        OutgoingContent content;
        content.body = QStringLiteral("hello");
        const ChatEntry text = outbox->newOutgoingEntry(3, QStringLiteral("text"), content);
        ChatEntry file = outbox->newOutgoingEntry(3, QStringLiteral("file"), content);
        runTask(outbox->addPending(text));
        runTask(outbox->addPending(file));
        const QList<std::int64_t> rooms = runTask(outbox->failInterrupted());
        QVERIFY(rooms.contains(3));
        QCOMPARE(stored(text)->error, std::optional<QString>(QStringLiteral("CONFIRMATION_TIMEOUT")));
        QCOMPARE(stored(file)->error, std::optional<QString>(QStringLiteral("UPLOAD_INTERRUPTED")));
    }
};

QTEST_GUILESS_MAIN(TestSyncOutbox)
#include "tst_sync_outbox.moc"
