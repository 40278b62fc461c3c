/*
 * Exercises StreamController, Stream and Subscription, then a ScreenState bound to a
 * ProviderContainer. Events go in through add() or addError(), and the listeners have run by the
 * time the call returns, so each test compares a plain list or counter straight afterwards.
 * Subscriptions are kept in named locals because destroying one ends it. The auto-disposed counter
 * is the exception: its removal shows after a turn of the event loop.
 */
#include "core/state/providers.h"
#include "core/state/screen_state.h"
#include "core/state/stream.h"

#include <QPointer>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;

namespace {

std::vector<std::string> g_log;

class CounterController : public Notifier<int> {
public:
    int build(Ref &) override { return 0; }
    void increment() { setState(state() + 1); }
};
const NotifierProvider<CounterController> counterProvider{"counterProvider", Lifetime::AutoDispose};

class CounterScreenState : public ScreenState {
public:
    using ScreenState::ScreenState;
    std::vector<int> seen;
    void start()
    {
        // The handler gets the current value as well as later changes: after one increment the
        // test expects 0 and then 1.
        watch(counterProvider, [this](const int &v) { seen.push_back(v); });
    }
};

} // namespace

class TestStateStream : public QObject {
    Q_OBJECT

private slots:
    void init() { g_log.clear(); }

    void broadcastsToEveryListenerInOrder()
    {
        StreamController<int> source;
        std::vector<std::string> seen;
        auto a = source.stream().listen([&](const int &v) { seen.push_back("a" + std::to_string(v)); });
        auto b = source.stream().listen([&](const int &v) { seen.push_back("b" + std::to_string(v)); });
        source.add(1);
        b.cancel();
        source.add(2);
        QCOMPARE(seen, (std::vector<std::string>{"a1", "b1", "a2"}));
        QVERIFY(!b.active());
        QVERIFY(a.active());
    }

    // second is declared before first so that the first handler can capture it. Event 1 logs
    // first, cancels second before its turn and lets adder create late; event 2 logs first again
    // and then late2.
    void cancelDuringDeliveryStopsLaterListeners()
    {
        StreamController<int> source;
        std::vector<std::string> seen;
        Subscription second;
        auto first = source.stream().listen([&](const int &) {
            seen.push_back("first");
            second.cancel();
        });
        second = source.stream().listen([&](const int &) { seen.push_back("second"); });
        // A listener added during delivery hears only later events.
        Subscription late;
        auto adder = source.stream().listen([&](const int &v) {
            if (v == 1)
                late =
                    source.stream().listen([&](const int &w) { seen.push_back("late" + std::to_string(w)); });
        });
        source.add(1);
        source.add(2);
        QCOMPARE(seen, (std::vector<std::string>{"first", "first", "late2"}));
    }

    void subscriptionCancelsWhenDestroyed()
    {
        StreamController<int> source;
        int heard = 0;
        {
            auto sub = source.stream().listen([&](const int &) { ++heard; });
            source.add(1);
        }
        source.add(2);
        QCOMPARE(heard, 1);
        QVERIFY(!source.hasListener());
    }

    // The hooks follow the listener count between none and one: b joining a logs nothing, a
    // leaving logs nothing, b leaving logs cancel. c is still subscribed at the comparison, so its
    // own end is not in the list.
    void listenAndCancelHooks()
    {
        StreamController<int> source;
        source.setOnListen([] { g_log.push_back("listen"); });
        source.setOnCancel([] { g_log.push_back("cancel"); });
        auto a = source.stream().listen([](const int &) {});
        auto b = source.stream().listen([](const int &) {});
        a.cancel();
        b.cancel();
        auto c = source.stream().listen([](const int &) {});
        QCOMPARE(g_log, (std::vector<std::string>{"listen", "cancel", "listen"}));
    }

    // Closing runs the done handler once and makes the later add() a silent no-op. A listen on the
    // closed stream calls its done handler before returning, which takes done from 1 to 2, and
    // hands back an inactive subscription.
    void closeEndsListenersAndLaterListensEndAtOnce()
    {
        StreamController<int> source;
        int done = 0;
        int heard = 0;
        auto a = source.stream().listen([&](const int &) { ++heard; }, {}, [&] { ++done; });
        source.close();
        source.add(1);
        QCOMPARE(done, 1);
        QCOMPARE(heard, 0);
        auto b = source.stream().listen([&](const int &) { ++heard; }, {}, [&] { ++done; });
        QCOMPARE(done, 2);
        QVERIFY(!b.active());
    }

    // Destroying the controller ends the stream as close() does, so the surviving Stream can still
    // be listened to and reports done at once.
    void streamOutlivesItsController()
    {
        Stream<int> stream;
        {
            StreamController<int> source;
            stream = source.stream();
        }
        bool done = false;
        auto sub = stream.listen([](const int &) {}, {}, [&] { done = true; });
        QVERIFY(done);
    }

    void errorsAndMapping()
    {
        StreamController<int> source;
        std::vector<std::string> seen;
        auto sub = source.stream()
                       .map([](const int &v) {
                           // A throw in the mapping reaches the error handler instead of leaving
                           // add(), and the subscription lives on: the upstream error sent
                           // afterwards is still delivered, without passing through this function.
                           if (v < 0)
                               throw std::runtime_error("negative");
                           return std::to_string(v * 2);
                       })
                       .listen([&](const std::string &s) { seen.push_back(s); },
                               [&](std::exception_ptr e) {
                                   try {
                                       std::rethrow_exception(e);
                                   } catch (const std::exception &x) {
                                       seen.push_back(std::string("error ") + x.what());
                                   }
                               });
        source.add(2);
        source.add(-1);
        source.addError(std::make_exception_ptr(std::runtime_error("upstream")));
        QCOMPARE(seen, (std::vector<std::string>{"4", "error negative", "error upstream"}));
    }

    void screenStateReleasesItsWatchesWhenDestroyed()
    {
        ProviderContainer c;
        auto screen = std::make_unique<CounterScreenState>(c);
        screen->start();
        c.notifier(counterProvider)->increment();
        QCOMPARE(screen->seen, (std::vector<int>{0, 1}));
        StreamController<int> source;
        // keep() takes the subscription over, so destroying the screen must end it along with the
        // watch.
        screen->keep(source.stream().listen([](const int &) {}));
        QVERIFY(screen->mounted());
        screen.reset();
        QVERIFY(!source.hasListener());
        // Nothing watches the counter any more: it goes on the next turn.
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(counterProvider));
    }

    void screenStateUsesTheProcessContainer()
    {
        ProviderContainer c;
        ProviderContainer::setCurrent(&c);
        CounterScreenState screen;
        QCOMPARE(&screen.container(), &c);
        // The container is a local, so the process-wide pointer is cleared before it goes; with
        // none set, the default constructor throws.
        ProviderContainer::setCurrent(nullptr);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, CounterScreenState());
    }
};

QTEST_GUILESS_MAIN(TestStateStream)
#include "tst_state_stream.moc"
