// Delivery batches, history pages and directory snapshots alone, with the dispatch recorded:
// what each hands on, what it stores and the log line it leaves. The link stays offline, so
// nothing is acknowledged on it.
#include "core/api/format_exception.h"
#include "sync_jobs_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::fake::FakeSync;
using velmora::test::runTask;

namespace {

QString failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestSyncBatches : public QObject, test::SyncJobsFixture {
    Q_OBJECT

private slots:
    void init()
    {
        if (!openJobs())
            QSKIP("the fake service cannot listen");
    }

    void cleanup()
    {
        dispatched.clear();
        onDispatch = nullptr;
        closeJobs();
    }

    // Every readable item goes to the dispatch as queued, in order; an item without a
    // delivery id and one the dispatch refuses are counted as failed in the log line.
    void batchItemsAreDispatchedInOrder()
    {
        onDispatch = [](Json event, bool) -> QCoro::Task<> {
            if (jsonText(event["type"]) == QStringLiteral("refused"))
                throw FormatException(QStringLiteral("Unsupported queued event"));
            co_return;
        };
        Json batch = FakeSync::batch({{1, FakeSync::message(3, 21, 9, QStringLiteral("a"))},
                                      {2, Json{{"type", "refused"}}},
                                      {3, Json{{"type", "chat_read"}}},
                                      {4, FakeSync::message(3, 22, 9, QStringLiteral("b"))}});
        batch["list"][2].erase("delivery_id");
        runTask(batches->handleBatch(batch));
        QCOMPARE(dispatched.size(), 3);
        QCOMPARE(jsonInt(dispatched[0].first["message_id"]), 21);
        QCOMPARE(jsonText(dispatched[1].first["type"]), QStringLiteral("refused"));
        QCOMPARE(jsonInt(dispatched[2].first["message_id"]), 22);
        for (const auto &item : dispatched)
            QVERIFY(item.second);
        QVERIFY(hasLine(QStringLiteral("batch n=4 chat_message:2 refused:1 messages=21-22 ack=3 failed: "
                                       "FormatException: Unsupported queued event | FormatException: Invalid "
                                       "delivery item")));
    }

    // A page out of order is refused whole; an ordered one is stored as history, so it
    // announces nothing.
    void historyPagesAreCheckedThenStoredWhole()
    {
        QList<IncomingMessage> incoming;
        std::vector<Subscription> watches;
        watches.push_back(ctx->incoming.stream().listen([&incoming](const IncomingMessage &m) { incoming << m; }));
        ctx->rooms = {test::directRoom(3)};
        const QString token(64, QLatin1Char('a'));
        const auto page = [&](QList<std::int64_t> ids, std::int64_t through) {
            Json list = Json::array();
            for (const std::int64_t id : ids)
                list.push_back(FakeSync::message(3, id, 9, QStringLiteral("m")));
            return Json{{"type", "app_sync_history"}, {"token", token.toStdString()}, {"through", through},
                        {"list", list}, {"complete", true}};
        };
        QCOMPARE(failureOf(batches->handleHistory(page({5, 4}, 9))), QStringLiteral("Invalid archive message"));
        QVERIFY(hasLine(QStringLiteral("history page aaaaaaaa rejected: out-of-order or out-of-range message after 5 "
                                       "(through 9)")));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:5"))));

        runTask(batches->handleHistory(page({4, 5}, 5)));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:4"))));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:5"))));
        QVERIFY(incoming.isEmpty());
        QVERIFY(hasLine(QStringLiteral("history page aaaaaaaa n=2 ids=4-5 through=5 complete=true")));
    }

    // A snapshot is stored, the directory reloaded and handed to the engine, and each room's
    // own read mark replayed through the dispatch as a live event.
    void snapshotsReloadTheDirectoryAndReplayReadMarks()
    {
        Room read = test::directRoom(3);
        read.readMessageId = 12;
        directory = {read, test::directRoom(4)};
        Json snapshot = Json{{"type", "chat_directory_snapshot"},
                             {"version", 2},
                             {"directory", Json{{"rooms", Json::array()}, {"people", Json::object()}}},
                             {"contacts", Json::array({Json::array(), Json::array()})}};
        runTask(batches->applySnapshot(snapshot));
        QCOMPARE(runTask(db->readValue(QStringLiteral("sync.directory.version"))), std::optional<QString>("2"));
        QCOMPARE(roomsSet.size(), 1);
        QCOMPARE(dispatched.size(), 2);
        QCOMPARE(jsonText(dispatched[0].first["type"]), QStringLiteral("chat_read"));
        QCOMPARE(jsonInt(dispatched[0].first["message_id"]), 12);
        QCOMPARE(jsonInt(dispatched[1].first["room_id"]), 4);
        QVERIFY(!dispatched[0].second);

        QCOMPARE(failureOf(batches->applySnapshot(Json{{"type", "chat_directory_snapshot"}, {"version", 0}})),
                 QStringLiteral("Invalid directory snapshot"));
    }
};

QTEST_GUILESS_MAIN(TestSyncBatches)
#include "tst_sync_batches.moc"
