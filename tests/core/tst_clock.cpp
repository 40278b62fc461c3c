/*
 * Tests timers, sleeping coroutines and a seconds countdown, nearly all against a fake clock whose
 * time moves only when a test calls advance. Advancing runs the due callbacks inside that call, in
 * order of due time, so results can be checked on the next line without real waiting. A timer
 * lives as long as its handle, which is why the tests keep handles in locals. The last test sleeps
 * briefly on the system clock.
 */
#include "core/time/clock.h"
#include "core/time/countdown.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fakeClockFiresInDueOrder()
    {
        FakeClock clock(1000);
        QList<QString> fired;
        // Created before a but due later, so firing in creation order would fail the test.
        auto b = clock.singleShot(200ms, [&] { fired << QStringLiteral("b@%1").arg(clock.nowMs()); });
        auto a = clock.singleShot(100ms, [&] { fired << QStringLiteral("a@%1").arg(clock.nowMs()); });
        auto p = clock.periodic(150ms, [&] { fired << QStringLiteral("p@%1").arg(clock.nowMs()); });
        clock.advance(99ms);
        QVERIFY(fired.isEmpty());
        // Moves from 1099 to 1350. Each callback sees its own due time as the current time, not
        // 1350, and the periodic timer fires twice, at 1150 and 1300.
        clock.advance(251ms);
        QCOMPARE(fired, (QList<QString>{"a@1100", "p@1150", "b@1200", "p@1300"}));
        QCOMPARE(clock.nowMs(), 1350);
        QVERIFY(!a->isActive());
        QVERIFY(p->isActive());
    }

    void destroyingHandleCancels()
    {
        FakeClock clock;
        int count = 0;
        {
            // The handle goes out of scope before any time passes, which cancels the timer.
            auto t = clock.singleShot(10ms, [&] { ++count; });
        }
        auto kept = clock.singleShot(10ms, [&] { ++count; });
        kept->cancel();
        clock.advance(1s);
        QCOMPARE(count, 0);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timerScheduledFromCallbackFiresWithinSameAdvance()
    {
        FakeClock clock(0);
        // Declared outside the callback because a handle local to it would be destroyed on return
        // and cancel the inner timer.
        std::unique_ptr<ClockTimer> second;
        qint64 firedAt = -1;
        auto first =
            clock.singleShot(10ms, [&] { second = clock.singleShot(5ms, [&] { firedAt = clock.nowMs(); }); });
        // The first timer fires at 10 and schedules the second for 10 + 5 = 15, still within this
        // advance to 20.
        clock.advance(20ms);
        QCOMPARE(firedAt, 15);
    }

    void sleepForResumesOnAdvance()
    {
        FakeClock clock(0);
        bool done = false;
        auto sleeper = [&]() -> QCoro::Task<> {
            co_await clock.sleepFor(30s);
            done = true;
        };
        auto task = sleeper();
        clock.advance(29s);
        QVERIFY(!done);
        clock.advance(1s);
        QVERIFY(done);
    }

    // Counts whole seconds down to 0 and stops itself; a new start replaces the running one.
    void countdownCountsToZeroAndStops_data()
    {
        QTest::addColumn<int>("idle");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("ticks");
        // Starting at 3 shows 3 at once without a callback; the ticks then report 2, 1 and 0.
        QTest::newRow("three seconds") << 0 << 3 << QList<int>{2, 1, 0};
        QTest::newRow("nothing to count") << -1 << 0 << QList<int>{};
        // A start at or below zero creates no timer, and the value stays at -4 rather than moving
        // to 0 or the idle value.
        QTest::newRow("negative shows as given") << -1 << -4 << QList<int>{};
    }
    void countdownCountsToZeroAndStops()
    {
        QFETCH(int, idle);
        QFETCH(int, start);
        QFETCH(QList<int>, ticks);
        FakeClock clock(0);
        QList<int> seen;
        // The callback refers to countdown itself, which works because it first runs during
        // advance, after construction.
        Countdown countdown(clock, [&] { seen << countdown.seconds(); }, idle);
        QCOMPARE(countdown.seconds(), idle);
        countdown.start(start);
        QCOMPARE(countdown.seconds(), start);
        clock.advance(10s);
        QCOMPARE(seen, ticks);
        QVERIFY(!countdown.running());
        QCOMPARE(clock.pendingTimers(), 0);
        // A countdown that ran out rests at 0; it does not return to the idle value.
        QCOMPARE(countdown.seconds(), ticks.isEmpty() ? start : 0);
    }

    void countdownRestartsAndStops()
    {
        FakeClock clock(0);
        int ticks = 0;
        Countdown countdown(clock, [&] { ++ticks; }, -1);
        countdown.start(60);
        clock.advance(2s);
        // Two ticks have passed, from 60 to 58. The restart must drop the old timer, or two would
        // be pending and count together.
        countdown.start(5);
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(1s);
        QCOMPARE(countdown.seconds(), 4);
        countdown.stop();
        // An explicit stop restores the idle value, and ticks stays at 3, so stopping does not
        // call back.
        QCOMPARE(countdown.seconds(), -1);
        clock.advance(10s);
        QCOMPARE(ticks, 3);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void systemClockSleeps()
    {
        const qint64 start = Clock::system().nowMs();
        test::runTask(Clock::system().sleepFor(20ms));
        // Asks for 15 ms of the 20 ms sleep, leaving room for coarse timers and rounding to whole
        // milliseconds.
        QVERIFY(Clock::system().nowMs() - start >= 15);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
