/*
 * Tests the building blocks for sharing asynchronous work: a result that several coroutines await,
 * a per-key table that lets callers join a load already running, and a helper that runs a function
 * on a pool thread. The tests hold coroutines suspended, on a gate or on an unsettled result, then
 * release them by hand and check what ran and in which order. Settling a result resumes its
 * waiters within the same call, so the checks follow directly without an event loop. The pool
 * tests use runTask to wait for the other thread.
 */
#include "core/async/shared_result.h"
#include "core/async/single_flight.h"
#include "core/async/thread_pool.h"
#include "support/test_support.h"
#include "tst_state_gate.h"

#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::Gate;
using velmora::test::runTask;

namespace {

// Returns by value on purpose: the caller awaits a temporary, whose shared state must survive
// until the waiter resumes.
SharedResult<int> pendingCopy(const SharedResult<int> &result)
{
    return result;
}

} // namespace

class TestAsyncPrimitives : public QObject {
    Q_OBJECT

private slots:
    void sharedResultSettlesEveryWaiterInOrder()
    {
        std::vector<std::string> log;
        auto held = std::make_unique<SharedResult<int>>();
        // This copy shares its state with the original, so it can still settle the waiters after
        // held is reset.
        SharedResult<int> settle = *held;
        // A coroutine lambda reaches its captures through the closure object, so the closure is a
        // named local that outlives the suspended calls.
        auto waiter = [&](std::string name) -> QCoro::Task<> {
            // A temporary copy, awaited while every other copy but the settling one goes.
            const int v = co_await pendingCopy(*held);
            log.push_back(name + "=" + std::to_string(v));
        };
        // The task starts at once and runs to its first suspension, so a is queued before b, which
        // fixes the order in the log.
        auto a = waiter("a");
        auto b = waiter("b");
        // Both waiters have already made their copies from held, so destroying the original here
        // leaves them suspended and intact.
        held.reset();
        settle.resolve(4);
        settle.resolve(5); // the first settlement wins
        QCOMPARE(log, (std::vector<std::string>{"a=4", "b=4"}));
        // Awaited after it settled: at once.
        QCOMPARE(runTask([](SharedResult<int> r) -> QCoro::Task<int> { co_return co_await r; }(settle)), 4);
    }

    void sharedResultFailureReachesEveryWaiter()
    {
        SharedResult<> result;
        int failures = 0;
        auto waiter = [&](SharedResult<> r) -> QCoro::Task<> {
            try {
                co_await r;
            } catch (const std::runtime_error &) {
                ++failures;
            }
        };
        auto a = waiter(result);
        auto b = waiter(result);
        result.fail(std::make_exception_ptr(std::runtime_error("closed")));
        QCOMPARE(failures, 2);
        QVERIFY(result.hasError());
        // The result has already failed, so this waiter gets the exception without suspending and
        // the count goes from 2 to 3.
        auto late = waiter(result);
        QCOMPARE(failures, 3);
    }

    void singleFlightSharesOneLoadAndForgetsIt()
    {
        SingleFlight<QString, int> flights;
        int starts = 0;
        // Plain pointers to gates owned by the suspended loads. Each is valid only until its load
        // finishes, so a gate is opened once and not touched again.
        std::vector<Gate<int> *> gates;
        auto start = [&]() -> QCoro::Task<int> {
            ++starts;
            auto gate = std::make_shared<Gate<int>>();
            gates.push_back(gate.get());
            const int v = co_await gate->wait();
            // A negative value stands for a failed load, which lets one gate drive both outcomes.
            if (v < 0)
                throw std::runtime_error("load failed");
            co_return v;
        };
        std::vector<int> got;
        bool retried = false;
        auto waiter = [&](QString key, bool retry) -> QCoro::Task<> {
            try {
                got.push_back(co_await flights.run(key, start));
            } catch (const std::runtime_error &) {
                got.push_back(-1);
                if (retry) {
                    // Forgotten before this waiter resumed: asking again starts a new load.
                    retried = true;
                    auto again = flights.run(key, start);
                    Q_UNUSED(again);
                }
            }
        };
        auto a = waiter(QStringLiteral("x"), true);
        auto b = waiter(QStringLiteral("x"), false);
        auto c = waiter(QStringLiteral("y"), false);
        // The second waiter for "x" joined the first one's load, so three waiters caused two
        // starts: gates[0] is "x" and gates[1] is "y".
        QCOMPARE(starts, 2); // one per key
        QCOMPARE(flights.size(), std::size_t(2));
        // Fails the load for "x". Waiter a records -1 and starts a new load, then b records its
        // own -1 from the old one.
        gates[0]->open(-1);
        QCOMPARE(got, (std::vector<int>{-1, -1}));
        QVERIFY(retried);
        QCOMPARE(starts, 3);
        // This entry belongs to the retry, which waits on gates[2].
        QVERIFY(flights.contains(QStringLiteral("x")));
        gates[1]->open(7);
        QCOMPARE(got, (std::vector<int>{-1, -1, 7}));
        // Nobody awaits the retry, so got gains no 8, but the finished load must still remove its
        // entry.
        gates[2]->open(8);
        QVERIFY(flights.empty());
    }

    void singleFlightLoadOutlivesItsOwner()
    {
        // With std::monostate as the key there is a single possible flight.
        auto flights = std::make_unique<SingleFlight<std::monostate, void>>();
        Gate<int> gate;
        bool done = false;
        auto waiter = [&](SingleFlight<std::monostate, void>::Result result) -> QCoro::Task<> {
            co_await result;
            done = true;
        };
        auto start = [&gate]() -> QCoro::Task<> { co_await gate.wait(); };
        auto running = waiter(flights->run({}, start));
        // Destroys the table while its load is suspended. The waiter holds the result by value, so
        // opening the gate must still complete it.
        flights.reset();
        gate.open(1);
        QVERIFY(done);
    }

    void threadPoolRunsOffThisThreadAndCarriesResultsAndFailures()
    {
        QThread *here = QThread::currentThread();
        auto work = [here] { return QThread::currentThread() != here; };
        QVERIFY(runTask(runOnThreadPool(work)));

        auto failing = [] { throw std::invalid_argument("bad input"); };
        bool resumedHere = false;
        auto attempt = [&]() -> QCoro::Task<QString> {
            try {
                // The exception is thrown on a pool thread and must come out of this co_await,
                // with the coroutine back on the thread that awaited.
                co_await runOnThreadPool(std::function<void()>(failing));
            } catch (const std::invalid_argument &e) {
                resumedHere = QThread::currentThread() == here;
                co_return QString::fromUtf8(e.what());
            }
            // Reached only if nothing was thrown; the empty string then fails the comparison with
            // "bad input".
            co_return QString();
        };
        QCOMPARE(runTask(attempt()), QStringLiteral("bad input"));
        QVERIFY(resumedHere);
    }

    // Pool threads ask for the scheduler's short slice (so the UI thread is not kept waiting
    // behind a decode); the thread that awaits keeps its own.
    void threadPoolWorkRunsInShortSlices()
    {
        // The fair scheduler's slice of the calling thread in ns, as the kernel shows it; 0
        // where it shows none.
        auto sliceOfThisThread = []() -> qint64 {
            QFile file(QStringLiteral("/proc/thread-self/sched"));
            if (!file.open(QIODevice::ReadOnly))
                return 0;
            // Looks for a line such as "se.slice : 100000" and converts what follows the colon,
            // giving 100000.
            for (const QByteArray &line : file.readAll().split('\n'))
                if (line.startsWith("se.slice"))
                    return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            return 0;
        };
        // Only major and minor count: "6.8.0" gives 6 and 8, which is too old, while "6.12.1" and
        // "7.0.0" pass.
        const QList<QByteArray> kernel = QSysInfo::kernelVersion().toLatin1().split('.');
        const bool honoured = kernel.size() >= 2 && (kernel[0].toInt() > 6 || (kernel[0].toInt() == 6 && kernel[1].toInt() >= 12));
        const qint64 here = sliceOfThisThread();
        const qint64 there = runTask(runOnThreadPool(sliceOfThisThread));
        if (!honoured || here == 0 || there == 0)
            QSKIP("this system takes no slice from a fair thread (Linux before 6.12, or not Linux)");
        // 100'000 ns is a slice of 0.1 ms.
        QCOMPARE(there, qint64(100'000));
        QVERIFY(here != qint64(100'000));
    }
};

QTEST_GUILESS_MAIN(TestAsyncPrimitives)
#include "tst_async_primitives.moc"
