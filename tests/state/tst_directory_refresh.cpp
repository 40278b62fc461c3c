/*
 * Checks how DirectoryRefresh merges refreshes: a request made during a fetch joins the running
 * one and marks it stale, and a stale run fetches once more before its callers finish. The host is
 * a small notifier over int whose first load gives -1 and whose fetches each suspend on a gate in
 * a shared Script. A test starts refreshes, then opens or fails the gates in order and looks at
 * the state, the fetch count and each caller's outcome. Failure, rebuild and disposal must each
 * end the loop without another fetch.
 */
#include "core/api/api_exception.h"
#include "core/state/providers.h"
#include "state/directory_refresh.h"
#include "support/test_support.h"

#include <QTest>
#include <deque>

using namespace velmora;

namespace {

// Each fetch waits on a gate that the test opens with a value or a failure.
struct Script {
    // Shared by the queue and the suspended fetch, so it stays alive for the fetch after being
    // taken off the queue.
    struct Gate {
        std::shared_ptr<refresh_detail::Run> run = std::make_shared<refresh_detail::Run>();
        int value = 0;
    };
    std::deque<std::shared_ptr<Gate>> gates;
    int fetches = 0;
    bool buildFails = false;
    int builds = 0;

    // Lets the oldest waiting fetch succeed. At least one gate must be queued, as front() on an
    // empty deque is undefined.
    void open(int value)
    {
        auto gate = gates.front();
        // Removed and given its value before finish(), which may resume the fetch at once; that
        // fetch reads the value, and a stale run may queue its next gate.
        gates.pop_front();
        gate->value = value;
        gate->run->finish(nullptr);
    }
    void fail(const QString &code)
    {
        auto gate = gates.front();
        gates.pop_front();
        // The exception passes through the run to the co_await in fetchDirectory(), so the fetch
        // itself fails with this code.
        gate->run->finish(std::make_exception_ptr(ApiException(code, "m")));
    }
};

// Reached through a global because the provider creates the notifier without arguments. It must be
// set before the provider is first read.
Script *script = nullptr;

class Directory : public AsyncNotifier<int>, public DirectoryRefresh<Directory, int> {
public:
    QCoro::Task<int> build(Ref ref) override
    {
        // Has to run on every build: it is what detaches a loop left from the previous build, as
        // rebuildStopsTheOldLoop() checks.
        resetDirectoryRefresh(ref);
        ++script->builds;
        if (script->buildFails)
            throw ApiException("LOAD_FAILED", "first load");
        // No test opens a gate with -1, so this value always means that no fetch has been
        // published since the build.
        co_return -1;
    }
    QCoro::Task<int> fetchDirectory()
    {
        ++script->fetches;
        auto gate = std::make_shared<Script::Gate>();
        script->gates.push_back(gate);
        co_await refresh_detail::RunAwaiter{gate->run};
        co_return gate->value;
    }
};

const AsyncNotifierProvider<Directory> directoryProvider{"directoryProvider"};

// Records how a started task ended.
struct Outcome {
    bool done = false;
    QString errorCode;
};
// Only an ApiException is recorded. With another exception done stays false, and the test's check
// on it fails.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const ApiException &e) {
        outcome->errorCode = e.code();
    }
    outcome->done = true;
}

// Several passes, because a resumed coroutine can post further events that a single pass might
// leave waiting.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TstDirectoryRefresh : public QObject {
    Q_OBJECT

    std::unique_ptr<Script> m_script;
    std::unique_ptr<ProviderContainer> m_container;
    std::vector<QCoro::Task<>> m_tasks;

    std::shared_ptr<Outcome> refresh()
    {
        auto outcome = std::make_shared<Outcome>();
        // The task is kept until cleanup(). Settling afterwards lets the fetch start, so the
        // counts can be checked right after the call.
        m_tasks.push_back(track(m_container->notifier(directoryProvider)->refresh(), outcome));
        settle();
        return outcome;
    }
    AsyncValue<int> state() { return m_container->read(directoryProvider); }

private slots:
    void init()
    {
        m_script = std::make_unique<Script>();
        script = m_script.get();
        m_container = std::make_unique<ProviderContainer>();
        // The first read starts the build, and settling lets it finish, so each test begins with
        // -1 or replaces the container.
        m_container->read(directoryProvider);
        settle();
    }
    void cleanup()
    {
        // Let every gate finish so no coroutine is left suspended.
        while (!m_script->gates.empty())
            m_script->open(0);
        // The order matters: the coroutines end while the container and script still exist, then
        // the tasks go, then the container, and the pointer they used is cleared last.
        settle();
        m_tasks.clear();
        m_container.reset();
        script = nullptr;
    }

    void concurrentRefreshesMergeAndStaleRunsOnceMore()
    {
        QCOMPARE(state().value(), -1);
        auto first = refresh();
        QCOMPARE(m_script->fetches, 1);
        auto second = refresh();
        auto third = refresh();
        // Both asked while the fetch ran: merged into the one in flight, which is stale now.
        QCOMPARE(m_script->fetches, 1);
        QVERIFY(!first->done && !second->done && !third->done);
        m_script->open(10);
        settle();
        // The first result is published even though the run is stale, so the screen need not wait
        // for the second fetch.
        QCOMPARE(state().value(), 10);
        // Two merged requests cost one extra fetch, not two.
        QCOMPARE(m_script->fetches, 2);
        // The first caller waits for the extra fetch as well, since all three share one run.
        QVERIFY(!first->done);
        m_script->open(20);
        settle();
        QCOMPARE(m_script->fetches, 2);
        QVERIFY(first->done && second->done && third->done);
        QCOMPARE(state().value(), 20);
        QVERIFY(!m_container->notifier(directoryProvider)->refreshInFlight());

        // A later request starts a new run.
        auto later = refresh();
        QCOMPARE(m_script->fetches, 3);
        m_script->open(30);
        settle();
        QVERIFY(later->done);
        QCOMPARE(state().value(), 30);
    }

    void failureKeepsDataAndFailsTheRefresh()
    {
        auto outcome = refresh();
        m_script->fail("FETCH_FAILED");
        settle();
        QVERIFY(outcome->done);
        QCOMPARE(outcome->errorCode, QStringLiteral("FETCH_FAILED"));
        // With data present the error goes only to the caller, and the state keeps its -1.
        QVERIFY(!state().hasError());
        QCOMPARE(state().value(), -1);
        QVERIFY(!m_container->notifier(directoryProvider)->refreshInFlight());
    }

    void failureStopsTheLoopEvenWhenStale()
    {
        auto first = refresh();
        auto second = refresh();
        m_script->fail("FETCH_FAILED");
        settle();
        // The stale mark would normally bring a second fetch, but a failure ends the run and both
        // callers get the same error.
        QCOMPARE(m_script->fetches, 1);
        QCOMPARE(first->errorCode, QStringLiteral("FETCH_FAILED"));
        QCOMPARE(second->errorCode, QStringLiteral("FETCH_FAILED"));
    }

    void failureWithoutDataBecomesTheState()
    {
        // A fresh container: the first load fails, so there is no data at all.
        m_script->buildFails = true;
        // Replaces the container from init(), whose load had already succeeded. The flag has to be
        // set before the read below starts the build.
        m_container = std::make_unique<ProviderContainer>();
        m_container->read(directoryProvider);
        settle();
        QVERIFY(state().hasError());
        auto outcome = refresh();
        m_script->fail("FETCH_FAILED");
        settle();
        QCOMPARE(outcome->errorCode, QStringLiteral("FETCH_FAILED"));
        QVERIFY(state().hasError());
        try {
            std::rethrow_exception(state().error());
        } catch (const ApiException &e) {
            // The state now carries the refresh's error in place of LOAD_FAILED from the first
            // load.
            QCOMPARE(e.code(), QStringLiteral("FETCH_FAILED"));
        }
        // A successful refresh mends the failed load.
        auto again = refresh();
        m_script->open(5);
        settle();
        QVERIFY(again->done && again->errorCode.isEmpty());
        QCOMPARE(state().value(), 5);
    }

    void rebuildStopsTheOldLoop()
    {
        auto outcome = refresh();
        auto merged = refresh();
        auto notifier = m_container->notifier(directoryProvider);
        const auto generation = notifier->refreshGeneration();
        m_container->invalidate(directoryProvider);
        // Reading after the invalidation is what makes the provider build again.
        m_container->read(directoryProvider);
        settle();
        QVERIFY(notifier->refreshGeneration() > generation);
        // The old fetch is still waiting on its gate, but it no longer counts as in flight for the
        // new build.
        QVERIFY(!notifier->refreshInFlight());
        QVERIFY(!notifier->refreshStale());
        m_script->open(99);
        settle();
        // The old run ends without publishing and without fetching again though stale.
        QVERIFY(outcome->done && merged->done);
        QCOMPARE(m_script->fetches, 1);
        // The 99 was discarded, and -1 comes from the second build.
        QCOMPARE(state().value(), -1);
    }

    void disposalStopsTheLoop()
    {
        auto outcome = refresh();
        m_container->dispose();
        settle();
        // The fetch returns only after the container is gone; its caller must still finish, and no
        // further fetch may start.
        m_script->open(7);
        settle();
        QVERIFY(outcome->done);
        QCOMPARE(m_script->fetches, 1);
    }
};

QTEST_GUILESS_MAIN(TstDirectoryRefresh)
#include "tst_directory_refresh.moc"
