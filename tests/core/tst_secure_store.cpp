/*
 * Checks the in-memory secure store, the platform store wrapped around it, and the random hex
 * helpers. The platform store gets a MemorySecureStore as backend and a FakeClock, so its
 * eight-second limit is reached by advancing the clock, with no real waiting. Tests that need a
 * pending operation stall the backend, start the task through capture or captureVoid, and look at
 * the shared Started record before and after the stall ends or the time runs out.
 */
#include "core/api/random.h"
#include "core/storage/platform_secure_store.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::runTask;

namespace {

// Drives a task without waiting on real time; reports whether it finished.
template <typename T> struct Started {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// QCoro tasks start at once, so when this returns the operation has already run as far as it can
// without being resumed. Both parameters are taken by value and live in the coroutine frame; the
// shared pointer keeps the result record valid if the task resumes late.
template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Started<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set last and on both paths, so a true flag means that value or error has already been
    // stored.
    out->done = true;
}

// A void task has nothing to store, so true stands for its result and one Started<bool> can serve
// write, remove and a read whose value is dropped.
QCoro::Task<> captureVoid(QCoro::Task<> task, std::shared_ptr<Started<bool>> out)
{
    try {
        co_await std::move(task);
        out->value.emplace(true);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Rethrows to recover the concrete type, since an exception_ptr cannot be inspected directly. A
// null pointer and an exception of another type both give nullopt.
std::optional<SecureStoreException> storeError(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SecureStoreException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoryStoreReadsWritesAndRemoves()
    {
        MemorySecureStore store(std::map<QString, QString>{{"a", "1"}});
        QCOMPARE(runTask(store.read("a")), std::optional<QString>("1"));
        QCOMPARE(runTask(store.read("missing")), std::optional<QString>());
        runTask(store.write("a", "2"));
        runTask(store.write("b", "中文"));
        QCOMPARE(store.value("a"), std::optional<QString>("2"));
        QCOMPARE(runTask(store.read("b")), std::optional<QString>("中文"));
        runTask(store.remove("a"));
        runTask(store.remove("never-there"));
        QVERIFY(!store.contains("a"));
        // The entry given to the constructor is not counted as a write, while removing the absent
        // key does count as a remove.
        QCOMPARE(store.writes(), 2);
        QCOMPARE(store.removes(), 2);
    }

    void memoryStoreFailureHookLeavesValuesUnchanged()
    {
        MemorySecureStore store(std::map<QString, QString>{{"k", "old"}});
        // Throws for writes alone, so the read further down still reaches the store and can prove
        // that the old value survived.
        store.beforeOperation = [](MemorySecureStore::Operation op, const QString &) {
            if (op == MemorySecureStore::Operation::Write)
                throw SecureStoreException(SecureStoreException::Kind::Failed, "refused");
        };
        QVERIFY_THROWS_EXCEPTION(SecureStoreException, runTask(store.write("k", "new")));
        QCOMPARE(store.value("k"), std::optional<QString>("old"));
        QCOMPARE(runTask(store.read("k")), std::optional<QString>("old"));
    }

    void memoryStoreStallHoldsOperationsUntilLifted()
    {
        MemorySecureStore store;
        store.setStalled(true);
        auto w = std::make_shared<Started<bool>>();
        auto r = std::make_shared<Started<std::optional<QString>>>();
        auto t1 = captureVoid(store.write("k", "v"), w);
        auto t2 = capture(store.read("k"), r);
        QVERIFY(!w->done && !r->done);
        QCOMPARE(store.stalledOperations(), 2);
        store.setStalled(false);
        QVERIFY(w->done && r->done);
        // Operations answer in the order they were asked.
        QCOMPARE(*r->value, std::optional<QString>("v"));
    }

    void platformStoreTimesOutAfterEightSeconds_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("read") << 0;
        QTest::newRow("write") << 1;
        QTest::newRow("delete") << 2;
    }

    void platformStoreTimesOutAfterEightSeconds()
    {
        QFETCH(int, operation);
        FakeClock clock;
        auto backend = std::make_shared<MemorySecureStore>();
        backend->setStalled(true);
        PlatformSecureStore store(backend, clock);

        auto out = std::make_shared<Started<bool>>();
        // Drops the value read so that the three branches below have the same type; the numbers 0,
        // 1 and 2 come from the data rows.
        auto readOnly = [](PlatformSecureStore &s) -> QCoro::Task<> { co_await s.read("k"); };
        QCoro::Task<> running = operation == 0   ? captureVoid(readOnly(store), out)
                                : operation == 1 ? captureVoid(store.write("k", "v"), out)
                                                 : captureVoid(store.remove("k"), out);
        // 7999 ms is one short of the limit and the next step lands exactly on 8000 ms, which pins
        // the timeout to that instant.
        clock.advance(7999ms);
        QVERIFY(!out->done);
        clock.advance(1ms);
        QVERIFY(out->done);
        auto error = storeError(out->error);
        QVERIFY(error);
        QVERIFY(error->isTimeout());
        QVERIFY(error->message().contains("8 seconds"));
        QCOMPARE(clock.pendingTimers(), 0);

        // The storage operation was not cancelled: it still completes later, quietly.
        backend->setStalled(false);
        // A timeout therefore does not mean that the write failed: the value can still reach the
        // backend after the caller has seen the error.
        if (operation == 1)
            QCOMPARE(backend->value("k"), std::optional<QString>("v"));
    }

    void platformStorePassesAnswersAndErrorsThrough()
    {
        FakeClock clock;
        auto backend = std::make_shared<MemorySecureStore>(std::map<QString, QString>{{"k", "v"}});
        PlatformSecureStore store(backend, clock);
        QCOMPARE(runTask(store.read("k")), std::optional<QString>("v"));
        runTask(store.write("k2", "w"));
        QCOMPARE(backend->value("k2"), std::optional<QString>("w"));
        QCOMPARE(clock.pendingTimers(), 0); // an answered operation leaves no timer behind

        backend->beforeOperation = [](MemorySecureStore::Operation, const QString &) {
            throw SecureStoreException(SecureStoreException::Kind::Unavailable, "no storage");
        };
        try {
            runTask(store.read("k"));
            QFAIL("expected a failure");
        } catch (const SecureStoreException &e) {
            QCOMPARE(e.kind(), SecureStoreException::Kind::Unavailable);
            QCOMPARE(e.toString(), QStringLiteral("SecureStoreException: no storage"));
        }
    }

    void platformStoreAnswerBeforeTimeoutWins()
    {
        FakeClock clock;
        auto backend = std::make_shared<MemorySecureStore>(std::map<QString, QString>{{"k", "v"}});
        backend->setStalled(true);
        PlatformSecureStore store(backend, clock);
        auto out = std::make_shared<Started<std::optional<QString>>>();
        auto t = capture(store.read("k"), out);
        clock.advance(7s);
        backend->setStalled(false);
        QVERIFY(out->done);
        QVERIFY(!out->error);
        QCOMPARE(*out->value, std::optional<QString>("v"));
        // The clock now stands at 17 s, past the 8 s limit, and the answer given at 7 s must not
        // turn into a timeout error.
        clock.advance(10s);
        QVERIFY(!out->error);
    }

    void randomHexShape_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("0") << 0;
        QTest::newRow("16") << 16;
        QTest::newRow("32") << 32;
    }

    void randomHexShape()
    {
        QFETCH(int, bytes);
        const QString a = randomHex(bytes);
        const QString b = randomHex(bytes);
        QCOMPARE(a.size(), 2 * bytes);
        QVERIFY(QRegularExpression("^[0-9a-f]*$").match(a).hasMatch());
        // Zero bytes give two equal empty strings, so the inequality is asked just of sizes where
        // a chance match is negligible.
        if (bytes >= 16)
            QVERIFY(a != b);
    }

    // The block source for ids: across several blocks and uneven draws no id repeats and none
    // comes out wiped.
    void idRandomHandsEachByteOutOnce()
    {
        QSet<QString> seen;
        const QString wiped(32, QLatin1Char('0'));
        for (int i = 0; i < 200; ++i) {
            const QString id = randomHex(i % 7 == 0 ? 3 : 16, idRandom());
            // A 3-byte draw has 6 digits and a 16-byte draw 32, so the run of zeros is cut to the
            // length of the id.
            QVERIFY(!id.startsWith(wiped.left(id.size())));
            QVERIFY(!seen.contains(id));
            seen.insert(id);
        }
    }

    void randomHexWritesBytesInDrawOrderZeroPadded()
    {
        // 0x0f must come out as 0f, not f, to keep two digits per byte, and 0xa0 shows that the
        // high half is written first.
        RandomSource source = [](unsigned char *buffer, std::size_t size) {
            const unsigned char fixed[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
            for (std::size_t i = 0; i < size; ++i)
                buffer[i] = fixed[i % 5];
        };
        QCOMPARE(randomHex(5, source), QStringLiteral("000fa0ff5c"));
    }

    void requestKeyIs32HexCharacters()
    {
        const QString key = newRequestKey();
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(key).hasMatch());
        QVERIFY(key != newRequestKey());
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
