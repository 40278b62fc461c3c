// Read receipts alone: own and peer read marks, what they store and announce, and the peers'
// marks restored by the next run.
#include "core/json/json.h"
#include "sync_jobs_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestReadReceipts : public QObject, test::SyncJobsFixture {
    Q_OBJECT

    QList<std::int64_t> roomsRead;
    QList<QMap<std::int64_t, std::int64_t>> published;
    std::vector<Subscription> watches;

    Json read(const char *type, Json room, Json message)
    {
        Json event = Json::object();
        event["type"] = type;
        event["room_id"] = std::move(room);
        event["message_id"] = std::move(message);
        return event;
    }

private slots:
    void init()
    {
        if (!openJobs())
            QSKIP("the fake service cannot listen");
        watches.push_back(ctx->roomsRead.stream().listen([this](const std::int64_t &id) { roomsRead << id; }));
        watches.push_back(receipts->peerReadsChanges().listen(
            [this](const QMap<std::int64_t, std::int64_t> &reads) { published << reads; }));
    }

    void cleanup()
    {
        watches.clear();
        roomsRead.clear();
        published.clear();
        closeJobs();
    }

    // An own mark needs a room above 0 and a message of at least 0; anything else is ignored.
    void ownMarksAreCheckedBeforeTheyApply()
    {
        runTask(receipts->ownRead(read("chat_read", 0, 5)));
        runTask(receipts->ownRead(read("chat_read", 3, -1)));
        runTask(receipts->ownRead(read("chat_read", "3", 5)));
        QVERIFY(roomsRead.isEmpty());
        runTask(receipts->ownRead(read("chat_read", 3, 0)));
        QCOMPARE(roomsRead, (QList<std::int64_t>{3}));
    }

    // A peer's mark only ever rises; each rise is published and stored, and the next run
    // starts from what was stored. A purged room's mark goes, in memory and in the store.
    void peerMarksRiseAndOutliveTheRun()
    {
        runTask(receipts->peerRead(read("chat_peer_read", 3, 8)));
        runTask(receipts->peerRead(read("chat_peer_read", 3, 6)));
        runTask(receipts->peerRead(read("chat_peer_read", 4, 2)));
        QCOMPARE(published.size(), 2);
        QCOMPARE(receipts->peerReads(), (QMap<std::int64_t, std::int64_t>{{3, 8}, {4, 2}}));
        QCOMPARE(runTask(db->readValue(QStringLiteral("read.peers"))), std::optional<QString>(R"({"3":8,"4":2})"));

        Room known = test::directRoom(4);
        known.peerReadMessageId = 1;
        Room raised = test::directRoom(5);
        raised.peerReadMessageId = 9;
        receipts->takeRoomMarks({known, raised});
        QCOMPARE(receipts->peerReads(), (QMap<std::int64_t, std::int64_t>{{3, 8}, {4, 2}, {5, 9}}));

        runTask(receipts->forgetPeer(4));
        QCOMPARE(runTask(db->readValue(QStringLiteral("read.peers"))), std::optional<QString>(R"({"3":8,"5":9})"));

        ReadReceipts next(*ctx);
        runTask(next.restore());
        QCOMPARE(next.peerReads(), (QMap<std::int64_t, std::int64_t>{{3, 8}, {5, 9}}));
    }

    // Offline, marking a room read keeps the receipt for later instead of sending it.
    void anOfflineMarkWaitsInTheStore()
    {
        ctx->rooms = {test::directRoom(3)};
        runTask(db->transaction([](ChatTransaction &t) {
            ChatEntry entry = ChatEntry::fromJson(fake::FakeSync::message(3, 12, 9, QStringLiteral("hi")));
            t.putEntry(entry, false, false, kMe, false);
        }));
        runTask(receipts->markRoomRead(3));
        QCOMPARE(roomsRead, (QList<std::int64_t>{3}));
        QCOMPARE(runTask(db->readValue(QStringLiteral("read.pending.3"))),
                 std::optional<QString>(R"({"room_id":3,"message_id":12})"));
        runTask(receipts->flush());
        QVERIFY(runTask(db->readValue(QStringLiteral("read.pending.3"))));
    }
};

QTEST_GUILESS_MAIN(TestReadReceipts)
#include "tst_read_receipts.moc"
