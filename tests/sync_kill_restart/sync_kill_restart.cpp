// Kills the sync client (SIGKILL) at random points while the fake service streams 10,000
// messages in delivery batches, restarts it each time, and finally checks that every
// message the client acknowledged is in its store exactly once.
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "fake_tls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace velmora;
using velmora::fake::FakeRealtime;
using velmora::fake::FakeSend;
using velmora::fake::FakeService;
using velmora::fake::FakeSync;

namespace {

constexpr int kMessages = 10'000;
// An upper limit: the loop stops earlier once nothing is left to acknowledge, and the test then
// still demands at least two kills.
constexpr int kKills = 5;
// The queries in countStore spell this room as a literal 3, so both have to change together.
constexpr std::int64_t kRoom = 3;

QString clientPath()
{
    // Resolved against the test executable's folder, so the working directory of the run does not
    // matter.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" SYNC_CLIENT_PATH);
}

// The defaults stand when the store can't be opened; none of them equals kMessages, so the
// comparisons in the test fail rather than pass on an unread store.
struct StoreCounts {
    qint64 rows = 0;
    qint64 distinct = 0;
    qint64 unread = -1;
    QSet<qint64> ids;
};

StoreCounts countStore(const QString &path)
{
    StoreCounts out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it is closed on this path
        // too; closing null does nothing.
        sqlite3_close(db);
        return out;
    }
    // Gives the first column of the first row, or -1 when the statement can't be prepared or
    // yields no row, so a failed query is never mistaken for a count of zero.
    auto scalar = [db](const char *sql) {
        sqlite3_stmt *s = nullptr;
        qint64 v = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    };
    out.rows = scalar("SELECT COUNT(*) FROM entries WHERE room_id = 3");
    // Compared with the row count to find duplicates: 10,001 rows with 10,000 distinct ids would
    // mean one message stored twice.
    out.distinct = scalar("SELECT COUNT(DISTINCT message_id) FROM entries WHERE room_id = 3");
    out.unread = scalar("SELECT unread FROM conversations WHERE room_id = 3");
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT message_id FROM entries WHERE room_id = 3", -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            out.ids.insert(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Every text entry of a room: its body and whether it is still unsent.
QList<std::pair<QString, bool>> textEntries(const QString &path, std::int64_t room)
{
    QList<std::pair<QString, bool>> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        // A delivery value that is not null is what marks an entry as unsent; the caller gets this
        // as the second half of the pair.
        if (sqlite3_prepare_v2(db, "SELECT body, delivery IS NOT NULL FROM entries WHERE room_id = ?", -1, &s,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(s, 1, room);
            while (sqlite3_step(s) == SQLITE_ROW)
                out.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                            sqlite3_column_int(s, 1) != 0});
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// The service and the client's files of one run of the test.
struct Bench {
    // Declared first and so destroyed last: the folder with the store and certificate outlives the
    // service.
    QTemporaryDir dir;
    FakeService service;
    // In the order the client reads its command line: base URL, token, store path, CA file. A task
    // may be appended as the fifth.
    QStringList args;

    bool start(const QString &user)
    {
        if (!service.start())
            return false;
        fake::registerRealtimeHandlers(service);
        FakeSync::of(service).streaming = true; // answers the client's sync start
        if (!FakeRealtime::of(service).listen(fake::testTls().server))
            return false;
        const QString token = service.accounts().signIn(user);
        const QString ca = dir.filePath(QStringLiteral("ca.pem"));
        QFile pem(ca);
        if (!pem.open(QIODevice::WriteOnly))
            return false;
        pem.write(fake::testTls().authority.toPem());
        // Closing flushes the certificate to disk before a client process tries to read it.
        pem.close();
        args = {service.baseUrl().toString(), token, dir.filePath(QStringLiteral("chat.sqlite")), ca};
        return true;
    }
    // Needs a start() that succeeded, since args is empty until then.
    QString store() const { return args[2]; }
};

} // namespace

// The client is a separate process, but the service answers on this thread. Any wait that depends
// on the service must therefore turn the event loop (QTRY_*, qWait); waitForStarted and
// waitForFinished only suit steps that need no answer from it.
class SyncKillRestart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Kills the client while it sends, starts it again each time, and finally taps Retry on
    // what failed: every message the client stored reaches the service once and is
    // delivered once, none lost, none twice.
    void sendsCutOffByKillsAreRetriedOnce()
    {
        Bench bench;
        QVERIFY(bench.start(QStringLiteral("7")));
        FakeSend &send = FakeSend::of(bench.service);
        const quint32 seed = QRandomGenerator::global()->generate();
        // Logged so that the random delays of a failing run can be generated again, though process
        // timing still varies.
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        constexpr int kRuns = 6;
        for (int run = 0; run < kRuns; ++run) {
            QProcess client;
            client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Run 2 passes "send:3:40:run2", and the client sends "run2 0" to "run2 39". The run
            // number keeps bodies unique across runs, which lets the checks below identify a
            // message by its body.
            client.start(clientPath(),
                         bench.args + QStringList{QStringLiteral("send:%1:40:run%2").arg(kRoom).arg(run)});
            QVERIFY(client.waitForStarted());
            // Chats accumulate over the runs, so only growth past this count shows that the
            // present client has got through to the service.
            const auto before = send.chats.size();
            QTRY_VERIFY_WITH_TIMEOUT(send.chats.size() > before, 30'000);
            QTest::qWait(static_cast<int>(random.bounded(0, 60)));
            client.kill(); // SIGKILL, mid-send
            QVERIFY(client.waitForFinished());
            // Done once the process has ended, so the next client is the first to connect after
            // the drop.
            FakeRealtime::of(bench.service).dropLinks();
        }
        // Taken before the retry as the reference: the retry may change an entry's state but must
        // neither add nor remove one.
        const auto stored = textEntries(bench.store(), kRoom);
        int unsent = 0;
        for (const auto &entry : stored)
            unsent += entry.second ? 1 : 0;
        qInfo("%lld stored, %d unsent after %d kills", static_cast<long long>(stored.size()), unsent, kRuns);
        QVERIFY(unsent > 0); // else Retry is not under test

        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(clientPath(), bench.args + QStringList{QStringLiteral("retry:%1").arg(kRoom)});
        QVERIFY(client.waitForStarted());
        // Not waitForFinished: the service answers on this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 120'000);
        // Checked first because the exit code means nothing after a crash. The client exits with 3
        // if entries are still unsent and with 1 if it threw.
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);

        // Each stored text once, delivered; at the service under one client message id.
        QHash<QString, int> copies;
        for (const auto &[body, pending] : textEntries(bench.store(), kRoom)) {
            QVERIFY2(!pending, qPrintable(body));
            ++copies[body];
        }
        // Rows on one side, distinct bodies on the other: if two of 100 stored rows shared a body,
        // there would be 99 keys here.
        QCOMPARE(copies.size(), stored.size());
        QHash<QString, QSet<QString>> sentAs;
        // Gathers the ids in a set, so a chat sent again under its old client message id still
        // counts as one, while a resend under a new id makes two and fails below.
        for (const Json &frame : send.chats)
            sentAs[QString::fromStdString(frame.value("message", std::string()))].insert(
                QString::fromStdString(frame.value("client_message_id", std::string())));
        for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
            // Also catches a lost message: a body the service never received gives an empty set,
            // of size 0.
            QVERIFY2(sentAs.value(it.key()).size() == 1, qPrintable(it.key()));
        }
        // Nothing reached the service that the client had not stored.
        for (auto it = sentAs.cbegin(); it != sentAs.cend(); ++it)
            QVERIFY2(copies.contains(it.key()), qPrintable(it.key()));
    }

    void acknowledgedMessagesSurviveKills()
    {
        QTemporaryDir dir;
        FakeService service;
        QVERIFY(service.start());
        fake::registerRealtimeHandlers(service);
        FakeRealtime &realtime = FakeRealtime::of(service);
        QVERIFY(realtime.listen(fake::testTls().server));
        FakeSync &sync = FakeSync::of(service);
        sync.streaming = true;
        // Queued before the first client starts, so all runs work through the same backlog.
        for (int i = 1; i <= kMessages; ++i)
            sync.queue(FakeSync::message(kRoom, i, 9, QStringLiteral("message %1").arg(i)));
        const QString token = service.accounts().signIn(QStringLiteral("7"));

        const QString ca = dir.filePath(QStringLiteral("ca.pem"));
        QFile pem(ca);
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(fake::testTls().authority.toPem());
        pem.close();
        const QString store = dir.filePath(QStringLiteral("chat.sqlite"));
        // Every run gets the same token and store, so a restarted client carries on from what the
        // killed one left on disk.
        const QStringList args{service.baseUrl().toString(), token, store, ca};

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QElapsedTimer elapsed;
        elapsed.start();
        int kills = 0;
        for (; kills < kKills && sync.unacknowledged() > 0; ++kills) {
            QProcess client;
            client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            client.start(clientPath(), args);
            QVERIFY(client.waitForStarted());
            // Wait for some progress, then a random moment more, so kills land mid-stream.
            const auto before = sync.acked.size();
            // The second condition ends the wait when the backlog is already used up and the
            // acknowledged count can't grow any more.
            QTRY_VERIFY_WITH_TIMEOUT(sync.acked.size() > before || sync.unacknowledged() == 0, 30'000);
            // The upper bound is exclusive, so the delay is 5 to 399 ms.
            QTest::qWait(static_cast<int>(random.bounded(5, 400)));
            client.kill(); // SIGKILL
            // The old process must be gone before the next one opens the same store.
            QVERIFY(client.waitForFinished());
            qInfo("kill %d after %lld acknowledged", kills + 1, static_cast<long long>(sync.acked.size()));
            realtime.dropLinks();
        }
        QVERIFY(kills >= 2);

        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(clientPath(), args);
        QVERIFY(client.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(sync.unacknowledged() == 0, 120'000);
        // Started without a task, the client keeps syncing and would not exit by itself once the
        // backlog is done.
        client.kill();
        QVERIFY(client.waitForFinished());
        qInfo("resynced %d messages with %d kills in %lld ms", kMessages, kills,
              static_cast<long long>(elapsed.elapsed()));

        // Read only after the last client has ended, so nothing writes to the store during the
        // count.
        const StoreCounts counts = countStore(store);
        QCOMPARE(static_cast<qint64>(sync.acked.size()), static_cast<qint64>(kMessages));
        QCOMPARE(counts.rows, static_cast<qint64>(kMessages));
        QCOMPARE(counts.distinct, static_cast<qint64>(kMessages));
        // Matching totals could still hide a wrong id, so each acknowledged one is looked up. A
        // missing id would mean the client acknowledged a message that its store did not keep.
        for (const std::int64_t delivery : sync.acked)
            QVERIFY2(counts.ids.contains(delivery), qPrintable(QString::number(delivery)));
        // Each message counted once as unread, however often it was delivered.
        QCOMPARE(counts.unread, static_cast<qint64>(kMessages));
    }
};

// A QCoreApplication is enough for the event loop and processes used here, so no display is
// needed.
QTEST_GUILESS_MAIN(SyncKillRestart)
#include "sync_kill_restart.moc"
