// Service notices as screen state: reloads from the store, local read marks, batched
// read receipts while the link is online, clearing.
#include "data/local/chat_database.h"
#include "data/local/notice_store.h"
#include "signed_in_fixture.h"
#include "state/chat_view_providers.h"
#include "state/notices.h"

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::test::runTask;

namespace {

// Operation name under which init() registers its own read-receipt handler on the fake service.
const QString kRead = QStringLiteral("inbox@qel_message_inbox_read");

// Builds a notice row for the store. The title carries the id, so a summary's title shows which
// notice it came from: id 2 gives 通知2.
Json notice(std::int64_t id, std::int64_t createdAt, bool read = false)
{
    return Json{{"id", id},
                {"title", QStringLiteral("通知%1").arg(id).toStdString()},
                {"content", "内容"},
                {"is_read", read},
                {"created_at", createdAt}};
}

QList<std::int64_t> ids(const QList<ServiceNotice> &items)
{
    QList<std::int64_t> out;
    for (const ServiceNotice &n : items)
        out << n.id;
    return out;
}

} // namespace

class TestNoticesState : public QObject {
    Q_OBJECT

    test::SignedInFixture f;
    // The handler looks at this on each request, so a test can flip it midway without registering
    // a new handler.
    bool failReads = false;
    // Counts refused requests as well as accepted ones, which `accepted` does not.
    int attempts = 0;
    QList<int> accepted; // the sizes of the read receipts the service accepted, in order

    NoticeState state() { return f.read(noticesProvider); }
    std::shared_ptr<NoticeController> notices() { return f.container->notifier(noticesProvider); }
    std::shared_ptr<ChatDatabase> db() { return f.read(chatDatabaseProvider); }
    // Writes to the store without going through the controller. The screen state catches up by its
    // own reload, so tests poll with QTRY afterwards.
    void put(const Json &n) { runTask(LocalNoticeStore(db().get()).putNotice(n)); }
    QMap<QString, QString> pending() { return runTask(db()->valuesWithPrefix(QStringLiteral("notice.read_pending."))); }
    QList<int> sentBatches() const { return accepted; }
    void goOnline()
    {
        QVERIFY(f.read(chatSyncProvider));
        QTRY_COMPARE(f.read(linkStatusProvider), LinkStatus::online);
    }

private Q_SLOTS:
    // Qt Test runs all slots on one object, so the counters have to be reset before each test.
    void init()
    {
        f.setUp();
        failReads = false;
        attempts = 0;
        accepted.clear();
        f.service->on(
            kRead,
            [this](const FakeRequest &r) {
                // Counted before the failure check, otherwise refused requests would go unseen.
                ++attempts;
                if (failReads)
                    throw FakeError(QStringLiteral("SERVER_BUSY"), QStringLiteral("忙"));
                accepted << int(jsonField(r.body, "ids").size());
                return Json{{"read", jsonField(r.body, "ids").size()}};
            },
            true);
        f.signIn(QStringLiteral("7"));
    }
    void cleanup() { f.tearDown(); }

    void followsTheStoreNewestFirst()
    {
        QCOMPARE(state(), NoticeState{});
        put(notice(1, 100));
        put(notice(2, 300, true));
        put(notice(3, 200));
        // Ordered by creation time, not by id or insertion: 300, 200, 100 gives 2, 3, 1.
        QTRY_COMPARE(ids(state().items), (QList<std::int64_t>{2, 3, 1}));
        // Notices 1 and 3 are unread. Title and time come from notice 2, the newest, although it
        // is already read.
        QCOMPARE(state().summary, (NoticeSummary{2, 2, QStringLiteral("通知2"), 300}));
        QVERIFY(!state().hidden);
    }

    void queuedMarksGoOutInBatchesOfAHundredOnceOnline()
    {
        (void)state();
        for (int id = 1; id <= 250; ++id)
            runTask(db()->putValue(QStringLiteral("notice.read_pending.%1").arg(id), QString::number(id)));
        // That nothing is sent cannot be polled for, so a fixed wait gives a wrong send time to
        // show up.
        QTest::qWait(100);
        QVERIFY(sentBatches().isEmpty()); // offline: nothing goes out
        goOnline();
        QTRY_COMPARE(sentBatches(), (QList<int>{100, 100, 50}));
        QTRY_VERIFY(pending().isEmpty());
        // The pass ends a turn after its last delete, later on a busy machine.
        QTRY_VERIFY(!notices()->isFlushing());
    }

    // A mark whose key and value name different notices is sent once and its own key deleted.
    void theKeyReadIsTheKeyDeleted()
    {
        (void)state();
        // If the key to delete were rebuilt from the value 5, the entry ending in .7 would stay
        // queued and be sent again.
        runTask(db()->putValue(QStringLiteral("notice.read_pending.7"), QStringLiteral("5")));
        runTask(db()->putValue(QStringLiteral("notice.read_pending.8"), QStringLiteral("8")));
        goOnline();
        // Both marks fit into one request of two ids.
        QTRY_COMPARE(sentBatches(), QList<int>{2});
        QTRY_VERIFY(pending().isEmpty());
        QTRY_VERIFY(!notices()->isFlushing());
        // Checked once the pass has ended, so a second request for a leftover mark would be
        // counted.
        QCOMPARE(attempts, 1);
    }

    void markingReadOfflineShowsAtOnceAndSendsLater()
    {
        put(notice(5, 100));
        put(notice(6, 200, true));
        QTRY_COMPARE(state().summary.unread, 1);
        runTask(notices()->markRead({5, 6, 99}));
        // Compared without polling: the new state is in place when the markRead task completes.
        QCOMPARE(state().summary.unread, 0);
        QVERIFY(state().items.front().isRead);
        // The already read notice and the unknown one queue nothing.
        QCOMPARE(pending().keys(), QStringList{QStringLiteral("notice.read_pending.5")});
        QVERIFY(sentBatches().isEmpty());

        goOnline();
        // One id in the batch: only notice 5 had been queued.
        QTRY_COMPARE(sentBatches(), QList<int>{1});
        QTRY_VERIFY(pending().isEmpty());
    }

    void aFailedReceiptStaysQueued()
    {
        put(notice(5, 100));
        QTRY_COMPARE(state().summary.unread, 1);
        // Set before going online and marking, so the very first attempt is refused.
        failReads = true;
        goOnline();
        runTask(notices()->markRead({5}));
        QTRY_COMPARE(attempts, 1);
        // The queue is inspected only after the pass ends, when a wrong delete would already have
        // happened.
        QTRY_VERIFY(!notices()->isFlushing());
        QVERIFY(sentBatches().isEmpty());
        QCOMPARE(pending().keys(), QStringList{QStringLiteral("notice.read_pending.5")});

        failReads = false;
        // The awaited flush covers both the sending and the delete, so the checks below need no
        // polling.
        runTask(notices()->flushReadReceipts());
        QCOMPARE(sentBatches(), QList<int>{1});
        QVERIFY(pending().isEmpty());
    }

    void clearingHidesTheRowUntilANewNotice()
    {
        put(notice(5, 100));
        QTRY_COMPARE(state().items.size(), 1);
        runTask(notices()->clear());
        QVERIFY(state().items.isEmpty());
        QCOMPARE(state().summary, NoticeSummary{});
        QVERIFY(state().hidden);
        put(notice(6, 200));
        QTRY_VERIFY(!state().hidden);
        // Notice 5 stays gone; the new notice brings back the row, not the cleared list.
        QCOMPARE(ids(state().items), QList<std::int64_t>{6});
    }

    // Without an account the three calls must still complete, and the state stays the default one.
    void signedOutNothingHappens()
    {
        f.signOut();
        QCOMPARE(state(), NoticeState{});
        runTask(notices()->markRead({1}));
        runTask(notices()->clear());
        runTask(notices()->flushReadReceipts());
        QCOMPARE(state(), NoticeState{});
    }
};

QTEST_GUILESS_MAIN(TestNoticesState)
#include "tst_notices_state.moc"
