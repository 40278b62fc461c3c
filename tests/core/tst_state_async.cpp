/*
 * Tests asynchronous providers by stopping their loads at gates that the test opens with a value
 * or with "fail". A build takes a gate from nextGate and suspends; opening that gate resumes the
 * build, and the new AsyncValue reaches listeners before open returns, so most checks follow
 * directly without an event loop. Gates are numbered in the order the builds started. The
 * providers share file-level globals that init resets before each test. Other tests use loads that
 * settle at once, a StreamController, or AsyncValue by itself.
 */
#include "core/state/providers.h"
#include "tst_state_gate.h"
#include "support/test_support.h"

#include <QString>
#include <QTest>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::Gate;
using velmora::test::runTask;

namespace {

std::vector<std::string> g_log;
// Each build takes the next gate, so a test decides when and how every load ends.
std::deque<std::shared_ptr<Gate<QString>>> g_gates;
// Gets one entry for each gatedProvider build that passes its await, in the order the builds
// resume, which need not be the order they started in.
std::vector<bool> g_mountedAfterAwait;

// Queue and build share ownership of the gate, so a test can still open it after the container
// that started the build is gone.
std::shared_ptr<Gate<QString>> nextGate()
{
    auto gate = std::make_shared<Gate<QString>>();
    g_gates.push_back(gate);
    return gate;
}

// The build takes its Ref by value, which keeps it in the coroutine frame and usable after the
// await, even when the provider has been rebuilt or disposed meanwhile.
const FutureProvider<QString> gatedProvider{"gatedProvider", [](Ref ref) -> QCoro::Task<QString> {
                                                auto gate = nextGate();
                                                QString v = co_await gate->wait();
                                                // Recorded before the check for "fail", so a failing
                                                // load leaves its entry too.
                                                g_mountedAfterAwait.push_back(ref.mounted());
                                                if (v == QLatin1String("fail"))
                                                    throw std::runtime_error("load failed");
                                                co_return v;
                                            }};

// Like gatedProvider, but disposed as soon as nobody uses it.
const FutureProvider<QString> passingProvider{"passingProvider",
                                              [](Ref) -> QCoro::Task<QString> {
                                                  auto gate = nextGate();
                                                  co_return co_await gate->wait();
                                              },
                                              Lifetime::AutoDispose};

// Has no co_await, so the load is finished as soon as the build function has run.
const FutureProvider<int> immediateProvider{"immediateProvider",
                                            [](Ref) -> QCoro::Task<int> { co_return 42; }};

const FutureProvider<int> throwingProvider{"throwingProvider", [](Ref) -> QCoro::Task<int> {
                                               throw std::runtime_error("bad answer");
                                               // Not reached, but it makes the lambda a coroutine:
                                               // the exception is then raised inside the task and
                                               // not by the call that creates it.
                                               co_return 0;
                                           }};

// A derived async value: watches the gated one and reports what it saw.
const Provider<QString> describedProvider{"describedProvider", [](Ref &ref) {
                                              // Watching makes this provider recompute when
                                              // gatedProvider changes, so a listener here sees
                                              // each state as a piece of text.
                                              const auto v = ref.watch(gatedProvider);
                                              // The parts are joined in a fixed order: loading,
                                              // value, error. A reload over "a" gives "loading|a",
                                              // and if it fails, "|a|error:load failed".
                                              QString text =
                                                  v.isLoading() ? QStringLiteral("loading") : QString();
                                              if (v.hasValue())
                                                  text += QStringLiteral("|") + v.value();
                                              if (v.hasError())
                                                  text += QStringLiteral("|error:") + v.errorText();
                                              return text;
                                          }};

class ItemsController : public AsyncNotifier<QStringList> {
public:
    // Counts builds over the life of the instance; it reaches 2 only because a rebuild reuses the
    // same notifier.
    int builds = 0;
    QCoro::Task<QStringList> build(Ref ref) override
    {
        ++builds;
        auto gate = nextGate();
        QString v = co_await gate->wait();
        if (v == QLatin1String("fail"))
            throw std::runtime_error("items failed");
        co_return QStringList{v};
    }
    // Waits for the current load and then appends to its result, so an item added during a build
    // is not overwritten by that build. The item is taken by value because the coroutine may
    // suspend, and a reference to the caller's string could dangle by then.
    QCoro::Task<> add(QString item)
    {
        QStringList items = co_await future();
        items << item;
        setData(items);
    }
};
const AsyncNotifierProvider<ItemsController> itemsProvider{"itemsProvider"};

// Not owned: points to a StreamController local to a test. It must be set before tickProvider is
// first built, since the provider reads it then, and init clears it so that no later test sees a
// dead object.
StreamController<int> *g_source = nullptr;
const StreamProvider<int> tickProvider{"tickProvider",
                                       [](Ref &) { return g_source ? g_source->stream() : Stream<int>(); },
                                       Lifetime::AutoDispose};

const StreamProviderFamily<QString, int> valueStreamProvider{
    "valueStreamProvider", [](Ref &, int key) { return Stream<QString>::value(QString::number(key)); }};

// Gives deferred work, such as the disposal of unused providers, a chance to run. Events posted
// while the first call works are delivered by the second.
void spinOnce()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Writes the same text as describedProvider, for tests that listen to the AsyncValue itself.
QString describe(const AsyncValue<QString> &v)
{
    QString text = v.isLoading() ? QStringLiteral("loading") : QString();
    if (v.hasValue())
        text += QStringLiteral("|") + v.value();
    if (v.hasError())
        text += QStringLiteral("|error:") + v.errorText();
    return text;
}

} // namespace

class TestStateAsync : public QObject {
    Q_OBJECT

private slots:
    // Tests address gates by index from 0, so gates left by an earlier test would shift the
    // numbers.
    void init()
    {
        g_log.clear();
        g_gates.clear();
        g_mountedAfterAwait.clear();
        g_source = nullptr;
    }

    void futureLoadsThenHoldsData()
    {
        ProviderContainer c;
        QStringList seen;
        // The final true asks for a call with the current state at once, which is where the first
        // "loading" comes from.
        auto sub = c.listen(
            describedProvider, [&](const QString &v) { seen << v; }, true);
        QCOMPARE(g_gates.size(), size_t(1));
        g_gates[0]->open(QStringLiteral("a"));
        QCOMPARE(seen, (QStringList{"loading", "|a"}));
        QCOMPARE(g_mountedAfterAwait, (std::vector<bool>{true}));
    }

    void reloadKeepsPreviousDataAndErrorKeepsIt()
    {
        ProviderContainer c;
        QStringList seen;
        auto sub = c.listen(
            describedProvider, [&](const QString &v) { seen << v; }, true);
        g_gates[0]->open(QStringLiteral("a"));
        // The provider is in use through describedProvider, so it rebuilds immediately: the second
        // gate exists before anyone reads the value again.
        c.invalidate(gatedProvider);
        QCOMPARE(g_gates.size(), size_t(2));
        g_gates[1]->open(QStringLiteral("fail"));
        // The reload shows "loading|a" because the old value stays visible, and the failure then
        // replaces the loading flag with an error beside that value.
        QCOMPARE(seen, (QStringList{"loading", "|a", "loading|a", "|a|error:load failed"}));
        const auto v = c.read(gatedProvider);
        QVERIFY(!v.isLoading());
        QVERIFY(v.hasError());
        QCOMPARE(v.value(), QStringLiteral("a"));
    }

    void invalidateDuringBuildDropsTheStaleResult()
    {
        ProviderContainer c;
        std::vector<QString> seen;
        auto sub =
            c.listen(gatedProvider, [&](const AsyncValue<QString> &v) { seen.push_back(describe(v)); });
        // Both builds are now suspended, the replaced one at gate 0 and the current one at gate 1.
        c.invalidate(gatedProvider);
        QCOMPARE(g_gates.size(), size_t(2));
        // The first build ends last-but-one: its result must not be published.
        g_gates[0]->open(QStringLiteral("stale"));
        QVERIFY(c.read(gatedProvider).isLoading());
        QVERIFY(!c.read(gatedProvider).hasValue());
        g_gates[1]->open(QStringLiteral("fresh"));
        QCOMPARE(c.read(gatedProvider).value(), QStringLiteral("fresh"));
        // The stale build saw itself unmounted after its await.
        QCOMPARE(g_mountedAfterAwait, (std::vector<bool>{false, true}));
        QCOMPARE(seen.back(), QStringLiteral("|fresh"));
        // Checking the last state and the absence of "stale" leaves open how many loading
        // notifications arrive in between.
        QVERIFY(std::find(seen.begin(), seen.end(), QStringLiteral("|stale")) == seen.end());
    }

    // Covers two ways to fail. The lambda of early has no coroutine keyword, so it throws in the
    // call itself, while throwingProvider throws inside its task; both must end in the error state
    // and not escape from read.
    void exceptionInBuildBecomesTheErrorState()
    {
        // Declared before the container: it must outlive the container's state of it.
        const FutureProvider<int> early{"early",
                                        [](Ref) -> QCoro::Task<int> { throw std::logic_error("too early"); }};
        ProviderContainer c;
        const auto v = c.read(throwingProvider);
        QVERIFY(!v.isLoading());
        QVERIFY(v.hasError());
        QVERIFY(!v.hasValue());
        QCOMPARE(v.errorText(), QStringLiteral("bad answer"));
        // The state offers the failure as text, while the future throws it again with its original
        // type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(c.future(throwingProvider)));

        // A build function that throws before making its task fails the same way.
        QCOMPARE(c.read(early).errorText(), QStringLiteral("too early"));
    }

    void futureAwaitsTheCurrentLoad()
    {
        ProviderContainer c;
        QCOMPARE(runTask(c.future(immediateProvider)), 42);

        auto sub = c.listen(gatedProvider, [](const AsyncValue<QString> &) {});
        QString got;
        // The lambda is kept in a variable because its captures live in the closure object, not in
        // the coroutine frame; a temporary would be gone when the await resumes.
        auto waiter = [&]() -> QCoro::Task<> { got = co_await c.future(gatedProvider); };
        // A QCoro task starts on the call and runs up to its first suspension, so the wait is
        // already in place on the next line.
        auto running = waiter();
        QVERIFY(got.isEmpty());
        // A newer build replaces the one being awaited: the awaiter gets the newer result.
        c.invalidate(gatedProvider);
        g_gates[0]->open(QStringLiteral("old"));
        QVERIFY(got.isEmpty());
        g_gates[1]->open(QStringLiteral("new"));
        QCOMPARE(got, QStringLiteral("new"));
    }

    // Uses no listener at all, so whatever keeps the provider active here is the pending future.
    void awaitedFutureCountsAsAListener()
    {
        ProviderContainer c;
        QString got;
        auto waiter = [&]() -> QCoro::Task<> { got = co_await c.future(gatedProvider); };
        auto running = waiter();
        // Nobody else listens: the invalidation still rebuilds at once for the one waiting.
        c.invalidate(gatedProvider);
        QCOMPARE(g_gates.size(), size_t(2));
        g_gates[0]->open(QStringLiteral("old"));
        QVERIFY(got.isEmpty());
        g_gates[1]->open(QStringLiteral("new"));
        QCOMPARE(got, QStringLiteral("new"));

        // Settled, it stops counting: a later invalidation waits for the next read.
        c.invalidate(gatedProvider);
        // The count stays at 2: with the wait over and nobody listening, the invalidation starts
        // no new build.
        QCOMPARE(g_gates.size(), size_t(2));
    }

    void awaitedFutureKeepsAnAutoDisposeProvider()
    {
        ProviderContainer c;
        QString got;
        auto waiter = [&]() -> QCoro::Task<> { got = co_await c.future(passingProvider); };
        auto running = waiter();
        // Disposal is left to the event loop, so these turns would remove the provider if the
        // pending future did not hold it.
        spinOnce();
        spinOnce();
        QVERIFY(c.exists(passingProvider));
        g_gates[0]->open(QStringLiteral("done"));
        QCOMPARE(got, QStringLiteral("done"));
        spinOnce();
        QVERIFY(!c.exists(passingProvider));
    }

    void futureOfADisposedProviderFails()
    {
        // Held by pointer so that the test can destroy the container while a wait on one of its
        // futures is pending.
        auto c = std::make_unique<ProviderContainer>();
        auto sub = c->listen(gatedProvider, [](const AsyncValue<QString> &) {});
        bool failed = false;
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<> {
            try {
                co_await c->future(gatedProvider);
            } catch (const std::logic_error &) {
                failed = true;
            }
            done = true;
        };
        auto running = waiter();
        sub.close();
        c.reset();
        // The failure may reach the waiter only through the event loop, so this polls where other
        // tests check directly.
        QTRY_VERIFY(done);
        QVERIFY(failed);
        // The orphaned build's call still ends, as a real request does: the build finishes
        // unmounted and its coroutine frames go with it.
        g_gates[0]->open(QStringLiteral("late"));
        QCOMPARE(g_mountedAfterAwait, (std::vector<bool>{false}));
    }

    void asyncNotifierStateAndMethods()
    {
        ProviderContainer c;
        auto sub = c.listen(itemsProvider, [](const AsyncValue<QStringList> &) {});
        auto notifier = c.notifier(itemsProvider);
        QVERIFY(notifier->state().isLoading());
        // An action that awaits the load waits for the build to finish.
        auto adding = notifier->add(QStringLiteral("b"));
        g_gates[0]->open(QStringLiteral("a"));
        QCOMPARE(c.read(itemsProvider).value(), (QStringList{"a", "b"}));

        // The instance survives rebuilds; the reload keeps the previous list.
        c.invalidate(itemsProvider);
        QVERIFY(c.notifier(itemsProvider) == notifier);
        QCOMPARE(notifier->builds, 2);
        QVERIFY(notifier->state().isLoading());
        // What survives the reload is the list set by add, not the one the first build returned.
        QCOMPARE(notifier->state().value(), (QStringList{"a", "b"}));
        g_gates[1]->open(QStringLiteral("fail"));
        QVERIFY(notifier->state().hasError());
        QCOMPARE(notifier->state().errorText(), QStringLiteral("items failed"));
        QCOMPARE(notifier->state().value(), (QStringList{"a", "b"}));
    }

    // guard receives a function and awaits its task, turning a result into data and an exception
    // into an error. requireValue goes the other way and throws the stored exception.
    void guardGivesDataOrError()
    {
        auto ok = runTask(AsyncValue<int>::guard([]() -> QCoro::Task<int> { co_return 5; }));
        QVERIFY(ok.hasValue() && !ok.hasError() && !ok.isLoading());
        QCOMPARE(ok.value(), 5);
        auto failed = runTask(AsyncValue<int>::guard([]() -> QCoro::Task<int> {
            throw std::runtime_error("nope");
            co_return 0;
        }));
        QVERIFY(failed.hasError() && !failed.hasValue() && !failed.isLoading());
        QCOMPARE(failed.errorText(), QStringLiteral("nope"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failed.requireValue());
    }

    // The kind column selects the branch of the switch in asyncValueStates that builds the value;
    // the other columns are the flags expected of it.
    void asyncValueStates_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("loading") << 0 << true << false << false;
        QTest::newRow("data") << 1 << false << true << false;
        QTest::newRow("error") << 2 << false << false << true;
        QTest::newRow("reloading after data") << 3 << true << true << false;
        QTest::newRow("reloading after error with data") << 4 << true << true << true;
    }

    void asyncValueStates()
    {
        QFETCH(int, kind);
        QFETCH(bool, loading);
        QFETCH(bool, hasValue);
        QFETCH(bool, hasError);
        const auto data = AsyncValue<int>::data(1);
        const auto error = AsyncValue<int>::error(std::make_exception_ptr(std::runtime_error("x")));
        // Row 0 falls to the default branch and tests this object as constructed, which must
        // already count as loading.
        AsyncValue<int> v;
        switch (kind) {
        case 1:
            v = data;
            break;
        case 2:
            v = error;
            break;
        case 3:
            v = AsyncValue<int>::loading().copyWithPrevious(data);
            break;
        case 4:
            // asErrorAfter(data) makes an error that still carries the value 1. The loading state
            // then takes over both, so all three flags are set.
            v = AsyncValue<int>::loading().copyWithPrevious(error.asErrorAfter(data));
            break;
        default:
            break;
        }
        QCOMPARE(v.isLoading(), loading);
        QCOMPARE(v.hasValue(), hasValue);
        QCOMPARE(v.hasError(), hasError);
        // Reloading means loading with something earlier to show, so a first load (row 0) does not
        // count.
        QCOMPARE(v.isReloading(), loading && (hasValue || hasError));
    }

    void streamProviderFollowsItsStream()
    {
        // Declared before the container, so it is destroyed after it and the provider never
        // listens to a dead source.
        StreamController<int> source;
        g_source = &source;
        ProviderContainer c;
        std::vector<QString> seen;
        auto sub = c.listen(
            tickProvider,
            [&](const AsyncValue<int> &v) {
                QString t = v.isLoading() ? QStringLiteral("loading") : QString();
                if (v.hasValue())
                    t += QStringLiteral("|%1").arg(v.value());
                if (v.hasError())
                    t += QStringLiteral("|error");
                seen.push_back(t);
            },
            true);
        QCOMPARE(source.listenerCount(), 1);
        source.add(1);
        source.add(1); // same value: no change
        source.add(2);
        source.addError(std::make_exception_ptr(std::runtime_error("gone")));
        // One initial state and four events leave four entries, as the repeated 1 brings no
        // notification. The error keeps the 2 that came before it.
        QCOMPARE(seen, (std::vector<QString>{"loading", "|1", "|2", "|2|error"}));
        // The error keeps the value for display, but awaiting the load reports the failure.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(c.future(tickProvider)));
    }

    void streamProviderCancelsOnDispose()
    {
        StreamController<int> source;
        g_source = &source;
        ProviderContainer c;
        {
            auto sub = c.listen(tickProvider, [](const AsyncValue<int> &) {});
            QCOMPARE(source.listenerCount(), 1);
        }
        // Closing the subscription does not dispose at once; the provider goes, and drops its own
        // listener on the source, when the event loop runs.
        spinOnce();
        QVERIFY(!c.exists(tickProvider));
        QCOMPARE(source.listenerCount(), 0);
    }

    // The stream delivers its value while read is still building the provider, so the caller gets
    // the data without seeing a loading state.
    void streamValueArrivesDuringBuild()
    {
        ProviderContainer c;
        const auto v = c.read(valueStreamProvider(7));
        QVERIFY(!v.isLoading());
        QCOMPARE(v.value(), QStringLiteral("7"));
    }
};

QTEST_GUILESS_MAIN(TestStateAsync)
#include "tst_state_async.moc"
