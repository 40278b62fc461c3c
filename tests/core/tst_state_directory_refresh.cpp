/*
 * Checks how DirectoryRefresh merges, repeats and abandons refreshes, using a controller whose
 * fetches each wait at a gate. A refresh waits for the current load, fetches and publishes; a
 * request made meanwhile joins the same run and causes one further fetch. The build fetches
 * through the same method, so gate 0 belongs to the first build and later gates follow in the
 * order of the fetches. Opening a gate carries the work on before open returns, so the checks need
 * no event loop.
 */
#include "core/state/directory_refresh.h"
#include "support/test_support.h"
#include "tst_state_gate.h"

#include <QTest>
#include <deque>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::test::Gate;
using velmora::test::runTask;

namespace {

// Every fetch (the build's included) waits on its own gate; "fail" makes it throw.
std::deque<std::shared_ptr<Gate<QString>>> g_fetches;

class RoomsController : public DirectoryRefresh<QStringList> {
public:
    QCoro::Task<QStringList> build(Ref ref) override
    {
        // Gives the base class the Ref of this build before the fetch starts, so refreshing begins
        // anew with each build.
        resetRefresh(ref);
        return fetchDirectory();
    }
    // The gate is queued before the first suspension, which makes g_fetches.size() the number of
    // fetches started so far.
    QCoro::Task<QStringList> fetchDirectory() override
    {
        auto gate = std::make_shared<Gate<QString>>();
        g_fetches.push_back(gate);
        const QString v = co_await gate->wait();
        if (v == QLatin1String("fail"))
            throw std::runtime_error("fetch failed");
        co_return QStringList{v};
    }
};
const AsyncNotifierProvider<RoomsController> roomsProvider{"roomsProvider"};

// done is set after success and failure alike, so success reads as done && !failed.
struct Outcome {
    bool done = false;
    bool failed = false;
};

// Turns the end of a task into flags, so a test can look at a refresh without awaiting it and a
// failure does not escape. The Outcome is written through a plain pointer and must outlive the
// coroutine.
QCoro::Task<> track(QCoro::Task<> task, Outcome *out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->failed = true;
    }
    out->done = true;
}

} // namespace

class TestStateDirectoryRefresh : public QObject {
    Q_OBJECT

private slots:
    void init() { g_fetches.clear(); }

    void refreshWaitsForTheLoadThenFetches()
    {
        ProviderContainer c;
        auto sub = c.listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        Outcome out;
        auto running = track(c.notifier(roomsProvider)->refresh(), &out);
        QCOMPARE(g_fetches.size(), size_t(1)); // only the build's fetch so far
        g_fetches[0]->open(QStringLiteral("a"));
        // Opening gate 0 ends the first load and, within the same call, lets the waiting refresh
        // start its own fetch.
        QCOMPARE(g_fetches.size(), size_t(2));
        QVERIFY(!out.done);
        g_fetches[1]->open(QStringLiteral("b"));
        QVERIFY(out.done && !out.failed);
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"b"});
    }

    void concurrentRefreshesMergeAndStaleOnesFetchOnceMore()
    {
        ProviderContainer c;
        auto sub = c.listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        g_fetches[0]->open(QStringLiteral("a"));
        auto notifier = c.notifier(roomsProvider);
        Outcome first, second, third;
        auto r1 = track(notifier->refresh(), &first);
        QCOMPARE(g_fetches.size(), size_t(2));
        // Asked again while that fetch runs: the same refresh, one more fetch after it.
        auto r2 = track(notifier->refresh(), &second);
        auto r3 = track(notifier->refresh(), &third);
        QCOMPARE(g_fetches.size(), size_t(2));
        g_fetches[1]->open(QStringLiteral("b"));
        // Two requests came in during the fetch, but they share a single follow-up fetch.
        QCOMPARE(g_fetches.size(), size_t(3));
        // Even the first caller is still waiting, because all three wait for the one run, which
        // ends with "c".
        QVERIFY(!first.done && !second.done && !third.done);
        g_fetches[2]->open(QStringLiteral("c"));
        QVERIFY(first.done && second.done && third.done);
        QCOMPARE(g_fetches.size(), size_t(3));
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"c"});

        // The finished run was dropped: a later request starts a new one.
        Outcome later;
        auto r4 = track(notifier->refresh(), &later);
        QCOMPARE(g_fetches.size(), size_t(4));
        g_fetches[3]->open(QStringLiteral("d"));
        QVERIFY(later.done && !later.failed);
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"d"});
    }

    void failedFetchEndsTheLoopEvenWhenStale()
    {
        ProviderContainer c;
        auto sub = c.listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        g_fetches[0]->open(QStringLiteral("a"));
        auto notifier = c.notifier(roomsProvider);
        Outcome first, merged;
        auto r1 = track(notifier->refresh(), &first);
        auto r2 = track(notifier->refresh(), &merged); // stale again while the fetch runs
        g_fetches[1]->open(QStringLiteral("fail"));
        // The failure reaches both callers, and the request made meanwhile does not bring about
        // the repeat it would get after a success.
        QVERIFY(first.failed && merged.failed);
        QCOMPARE(g_fetches.size(), size_t(2));
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"a"});
    }

    void failedFetchKeepsLoadedDataAndFailsTheRefresh()
    {
        ProviderContainer c;
        auto sub = c.listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        g_fetches[0]->open(QStringLiteral("a"));
        Outcome out;
        auto running = track(c.notifier(roomsProvider)->refresh(), &out);
        g_fetches[1]->open(QStringLiteral("fail"));
        QVERIFY(out.done && out.failed);
        const auto state = c.read(roomsProvider);
        // With data loaded, the failure is reported only to whoever asked for the refresh; the
        // state keeps "a" and shows no error.
        QVERIFY(!state.hasError());
        QCOMPARE(state.value(), QStringList{"a"});
        // The next refresh starts afresh.
        Outcome again;
        auto next = track(c.notifier(roomsProvider)->refresh(), &again);
        g_fetches[2]->open(QStringLiteral("d"));
        QVERIFY(again.done && !again.failed);
    }

    void failedFetchWithoutDataBecomesTheError()
    {
        ProviderContainer c;
        auto sub = c.listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        g_fetches[0]->open(QStringLiteral("fail"));
        QVERIFY(c.read(roomsProvider).hasError());
        Outcome out;
        // A failed first load does not block refreshing: this call starts a fetch of its own, gate
        // 1.
        auto running = track(c.notifier(roomsProvider)->refresh(), &out);
        g_fetches[1]->open(QStringLiteral("fail"));
        QVERIFY(out.failed);
        // With no data to keep, the state stays an error until a later fetch succeeds, as the one
        // at gate 2 does.
        QVERIFY(c.read(roomsProvider).hasError());
        Outcome repaired;
        auto next = track(c.notifier(roomsProvider)->refresh(), &repaired);
        g_fetches[2]->open(QStringLiteral("ok"));
        QVERIFY(repaired.done && !repaired.failed);
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"ok"});
    }

    void rebuildStopsTheOldLoop()
    {
        ProviderContainer c;
        auto sub = c.listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        g_fetches[0]->open(QStringLiteral("a"));
        Outcome out, merged;
        auto running = track(c.notifier(roomsProvider)->refresh(), &out);
        auto again = track(c.notifier(roomsProvider)->refresh(), &merged); // leaves the old run stale
        QCOMPARE(g_fetches.size(), size_t(2));
        c.invalidate(roomsProvider); // build fetch = 3rd gate
        QCOMPARE(g_fetches.size(), size_t(3));
        // Ends the fetch of the replaced run while the fetch of the new build is still waiting at
        // gate 2.
        g_fetches[1]->open(QStringLiteral("old"));
        // The old run ends without publishing and without fetching again though stale.
        QVERIFY(out.done && !out.failed && merged.done);
        QVERIFY(c.read(roomsProvider).isLoading()); // the old loop published nothing
        g_fetches[2]->open(QStringLiteral("new"));
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"new"});
        // A fourth fetch would mean that the old run had still acted on the merged request.
        QCOMPARE(g_fetches.size(), size_t(3));
    }

    // Without a listener, only the waiting refresh keeps the provider active. It must carry its
    // wait over to the replacing build and accept that result, with no third fetch.
    void unwatchedDirectoryReloadedDuringTheFirstLoadStillRefreshes()
    {
        ProviderContainer c;
        Outcome out;
        // Nobody listens; the refresh waits for the first load, which is then replaced.
        auto running = track(c.notifier(roomsProvider)->refresh(), &out);
        c.invalidate(roomsProvider);
        QCOMPARE(g_fetches.size(), size_t(2)); // the rebuild ran at once for the waiting refresh
        g_fetches[0]->open(QStringLiteral("old"));
        // The replaced load has ended, but its result is not the current one, so the refresh goes
        // on waiting.
        QVERIFY(!out.done);
        g_fetches[1]->open(QStringLiteral("new"));
        // The rebuild's load is the directory fetched after the call.
        QVERIFY(out.done && !out.failed);
        QCOMPARE(c.read(roomsProvider).value(), QStringList{"new"});
    }

    void disposalStopsTheLoop()
    {
        auto c = std::make_unique<ProviderContainer>();
        auto sub = c->listen(roomsProvider, [](const AsyncValue<QStringList> &) {});
        g_fetches[0]->open(QStringLiteral("a"));
        // This handle is used again after the container is gone, to read the last state.
        auto notifier = c->notifier(roomsProvider);
        Outcome out;
        auto running = track(notifier->refresh(), &out);
        sub.close();
        c.reset();
        // The fetch ends after disposal: the refresh completes, but "late" is not published and no
        // further fetch starts.
        g_fetches[1]->open(QStringLiteral("late"));
        QVERIFY(out.done);
        QCOMPARE(g_fetches.size(), size_t(2));
        QCOMPARE(notifier->state().value(), QStringList{"a"});
    }
};

QTEST_GUILESS_MAIN(TestStateDirectoryRefresh)
#include "tst_state_directory_refresh.moc"
