// The store's worker alone: how a job runs (one transaction or single statements), how its
// result comes back, which writes re-run a watch, and what a closed worker answers.
#include "core/api/api_exception.h"
#include "data/local/chat_database.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <QTest>
#include <sqlite3.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

QString errorCode(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const ApiException &e) {
        return e.code();
    } catch (const std::exception &) {
        return QStringLiteral("other");
    }
    return {};
}

} // namespace

class TestStoreWorker : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("chat.db")); }

private Q_SLOTS:
    // A step that throws undoes its job's writes only when the job is one transaction.
    void aFailedJobKeepsWhatItsWayOfRunningKeeps_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("transaction") << int(chatstore::How::Transaction) << false;
        QTest::newRow("statements") << int(chatstore::How::Statement) << true;
        QTest::newRow("background") << int(chatstore::How::Background) << true;
        QTest::newRow("behind") << int(chatstore::How::Behind) << false;
    }
    void aFailedJobKeepsWhatItsWayOfRunningKeeps()
    {
        QFETCH(int, how);
        QFETCH(bool, kept);
        StoreWorker worker(path() + QString::number(how));
        const auto write = [](ChatTransaction &t) {
            t.putValue(QStringLiteral("a"), QStringLiteral("1"));
            throw std::runtime_error("second step failed");
        };
        QCOMPARE(errorCode([&] { runTask(worker.submit(write, chatstore::How(how))); }), QStringLiteral("other"));
        const auto read = [](ChatTransaction &t) { return t.readValue(QStringLiteral("a")); };
        QCOMPARE(runTask(worker.submit(read, chatstore::How::Statement)).has_value(), kept);
    }

    // A watch re-runs after a write to a table it reads, and emits only a changed result.
    void aWatchFollowsItsTablesOnly()
    {
        StoreWorker worker(path());
        QStringList seen;
        const StoreWatch<std::optional<QString>> watch = worker.watch<std::optional<QString>>(
            TableKeyValues, [](ChatTransaction &t) { return t.readValue(QStringLiteral("k")); });
        const StoreSubscription subscription =
            watch.listen([&](const std::optional<QString> &v) { seen << v.value_or(QStringLiteral("-")); });
        QTRY_COMPARE(seen, QStringList{"-"});
        const auto put = [](QString value) {
            return [value](ChatTransaction &t) { t.putValue(QStringLiteral("k"), value); };
        };
        runTask(worker.submit(put(QStringLiteral("1")), chatstore::How::Statement));
        QTRY_COMPARE(seen, (QStringList{"-", "1"}));
        const quint64 runs = worker.watchRuns();
        runTask(worker.submit([](ChatTransaction &t) { t.markRoomRead(7); }, chatstore::How::Transaction));
        runTask(worker.submit([](ChatTransaction &) {}, chatstore::How::Statement));
        QCOMPARE(worker.watchRuns(), runs); // writes to other tables run nothing
        runTask(worker.submit(put(QStringLiteral("1")), chatstore::How::Statement)); // the same value
        runTask(worker.submit(put(QStringLiteral("2")), chatstore::How::Statement));
        QTRY_COMPARE(seen, (QStringList{"-", "1", "2"}));
    }

    // Every result comes back exactly once and in order, whichever way the awaiter waits for
    // it: found while it looks, woken from its sleep, or resumed after it suspended. Jobs of
    // 0 to 3 ms cross each of those limits; a lost wake-up hangs, a double one breaks order.
    void everyWayOfWaitingGetsItsResult()
    {
        StoreWorker worker(path() + QStringLiteral("-waits"));
        QList<int> got;
        QList<int> expected;
        for (int i = 0; i < 120; ++i) {
            const auto us = std::chrono::microseconds((i * 37) % 3000);
            got << runTask(worker.submit(
                [i, us](ChatTransaction &) {
                    std::this_thread::sleep_for(us);
                    return i;
                },
                i % 2 ? chatstore::How::Transaction : chatstore::How::Statement));
            expected << i;
            if (i % 10 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the worker falls asleep
        }
        QCOMPARE(got, expected);
    }

    // A transaction held behind shares its commit with the next one, and each still keeps or
    // loses only its own writes; a later single statement sees it; one left alone is
    // committed by itself.
    void aHeldTransactionSharesTheNextCommit()
    {
        StoreWorker worker(path() + QStringLiteral("-behind"));
        const auto put = [](QString name, bool fail) {
            return [name, fail](ChatTransaction &t) {
                t.putValue(name, QStringLiteral("1"));
                if (fail)
                    throw std::runtime_error("step failed");
                return name;
            };
        };
        const auto has = [&](const QString &name) {
            return runTask(worker.submit([name](ChatTransaction &t) { return t.readValue(name); },
                                         chatstore::How::Statement))
                .has_value();
        };
        const QList<std::pair<bool, bool>> cases{{false, false}, {true, false}, {false, true}};
        for (const auto &pair : cases) {
            // Plain names, not a structured binding: clang 14 refuses to capture one.
            const bool heldFails = pair.first;
            const bool nextFails = pair.second;
            const QString held = QStringLiteral("held-%1%2").arg(heldFails).arg(nextFails);
            const QString next = QStringLiteral("next-%1%2").arg(heldFails).arg(nextFails);
            auto behind = worker.submit(put(held, heldFails), chatstore::How::Behind);
            QCOMPARE(errorCode([&] { runTask(worker.submit(put(next, nextFails), chatstore::How::Transaction)); }),
                     nextFails ? QStringLiteral("other") : QString());
            QCOMPARE(has(held), !heldFails); // read at once: it ran before
            QCOMPARE(has(next), !nextFails);
            QCOMPARE(errorCode([&] { QCOMPARE(runTask(std::move(behind)), held); }),
                     heldFails ? QStringLiteral("other") : QString());
        }
        QCOMPARE(runTask(worker.submit(put(QStringLiteral("alone"), false), chatstore::How::Behind)),
                 QStringLiteral("alone"));
        QVERIFY(has(QStringLiteral("alone")));
    }

    // Another connection of the file holding the writer lock for a moment (as the
    // checkpointer's does when it rebuilds the log index) delays a transaction that reads
    // before it writes; it does not fail it.
    void aTransactionWaitsOutABriefWriterLock()
    {
        const QString file = path() + QStringLiteral("-locked");
        StoreWorker worker(file);
        runTask(worker.submit([](ChatTransaction &t) { t.putValue(QStringLiteral("a"), QStringLiteral("0")); },
                              chatstore::How::Statement));
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QTimer::singleShot(100, [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
        const auto readThenWrite = [](ChatTransaction &t) {
            const auto before = t.readValue(QStringLiteral("a"));
            t.putValue(QStringLiteral("a"), before.value_or(QString()) + QStringLiteral("1"));
        };
        QCOMPARE(errorCode([&] { runTask(worker.submit(readThenWrite, chatstore::How::Transaction)); }), QString());
        sqlite3_close(other);
        const auto read = [](ChatTransaction &t) { return t.readValue(QStringLiteral("a")); };
        QCOMPARE(runTask(worker.submit(read, chatstore::How::Statement)), std::optional(QStringLiteral("01")));
    }

    // A closed worker refuses new jobs and new watches with STORE_CLOSED.
    void aClosedWorkerRefuses()
    {
        StoreWorker worker(path());
        runTask(worker.closed());
        QCOMPARE(errorCode([&] { runTask(worker.submit([](ChatTransaction &) {}, chatstore::How::Statement)); }),
                 QStringLiteral("STORE_CLOSED"));
        QString refused;
        const StoreSubscription subscription =
            worker.watch<int>(TableEntries, [](ChatTransaction &) { return 0; })
                .listen([](int) {}, [&](std::exception_ptr e) {
                    refused = errorCode([&] { std::rethrow_exception(e); });
                });
        QTRY_COMPARE(refused, QStringLiteral("STORE_CLOSED"));
    }
};

QTEST_GUILESS_MAIN(TestStoreWorker)
#include "tst_store_worker.moc"
