// The link side of the engine alone, offline: the device key made once per store, joins that
// fail without a link, and the wait for a sync start that never ran or was closed.
#include "realtime/realtime_exception.h"
#include "sync_jobs_fixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

class TestSyncConnection : public QObject, test::SyncJobsFixture {
    Q_OBJECT

private slots:
    void init()
    {
        if (!openJobs())
            QSKIP("the fake service cannot listen");
    }

    void cleanup() { closeJobs(); }

    void theDeviceKeyIsMadeOnce()
    {
        runTask(connection->loadDeviceKey());
        const QString key = connection->deviceKey();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());
        SyncConnection next(*ctx, *receipts, std::chrono::milliseconds(5'000));
        runTask(next.loadDeviceKey());
        QCOMPARE(next.deviceKey(), key);
    }

    // Offline a join fails and is not remembered; a closed engine waits for nothing.
    void joinsNeedTheLinkAndClosingEndsTheWait()
    {
        bool failed = false;
        try {
            runTask(connection->ensureJoined(3));
        } catch (const RealtimeException &) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(runTask(connection->waitSubscribed()));
        runTask(db->putValue(QStringLiteral("sync.notice_snapshot_through"), QStringLiteral("41")));
        runTask(connection->loadNoticeBoundary());
        QCOMPARE(connection->noticeSnapshotThrough(), 41);

        ctx->closed = true;
        connection->close();
        QVERIFY(!runTask(connection->waitSubscribed()));
    }
};

QTEST_GUILESS_MAIN(TestSyncConnection)
#include "tst_sync_connection.moc"
