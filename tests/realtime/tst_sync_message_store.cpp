// Storing what arrives, alone: the read-now decision for the room on screen, the notification
// for one that is not, and a sealed message this device cannot open kept for a later try.
#include "data/e2ee/chat_encryption.h"
#include "sync_jobs_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::fake::FakeSync;
using velmora::test::runTask;

class TestSyncMessageStore : public QObject, test::SyncJobsFixture {
    Q_OBJECT

    QList<IncomingMessage> incoming;
    std::vector<Subscription> watches;

private slots:
    void init()
    {
        if (!openJobs())
            QSKIP("the fake service cannot listen");
        watches.push_back(ctx->incoming.stream().listen([this](const IncomingMessage &m) { incoming << m; }));
    }

    void cleanup()
    {
        watches.clear();
        incoming.clear();
        closeJobs();
    }

    // The room on screen in the foreground reads the message at once (it is still announced:
    // it lies beyond the read marker); in the background it stays unread and is announced,
    // unless the room is muted or the message is history.
    void readNowOrAnnounced()
    {
        Room muted = test::directRoom(4);
        muted.muted = true;
        ctx->rooms = {test::directRoom(3), muted};
        ctx->activeRoom = 3;
        runTask(messages->applyMessage(FakeSync::message(3, 10, 9, QStringLiteral("seen"))));
        QCOMPARE(runTask(db->conversationRow(3)).unread, 0);
        QCOMPARE(incoming.size(), 1);

        ctx->foreground = false;
        runTask(messages->applyMessage(FakeSync::message(3, 11, 9, QStringLiteral("later"))));
        runTask(messages->applyMessage(FakeSync::message(4, 12, 9, QStringLiteral("quiet"))));
        runTask(messages->applyMessage(FakeSync::message(3, 13, 9, QStringLiteral("old")), true));
        QCOMPARE(runTask(db->conversationRow(3)).unread, 2);
        QCOMPARE(incoming.size(), 2);
        QCOMPARE(incoming[1].entry.messageId, std::optional<std::int64_t>(11));
    }

    // Without an encryption service a sealed message is stored with the fixed text and no
    // attachment, and kept as received under its pending key.
    void sealedMessagesWaitForALaterTry()
    {
        Json sealed = FakeSync::message(3, 20, 9, QStringLiteral("ciphertext"));
        sealed["message_kind"] = "sealed";
        runTask(messages->applyMessage(sealed));
        const auto entry = runTask(db->entryByKey(QStringLiteral("message:20")));
        QVERIFY(entry);
        QCOMPARE(entry->body, QString::fromUtf8(kSealedPlaceholder));
        QCOMPARE(runTask(db->readValue(QStringLiteral("e2ee.pending.20"))), std::optional<QString>(compactJsonText(sealed)));
    }
};

QTEST_GUILESS_MAIN(TestSyncMessageStore)
#include "tst_sync_message_store.moc"
