#pragma once

#include <QtGlobal>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmora {

// A scheduled callback. Destroying the handle cancels it.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Injected time: everything that waits or schedules takes a Clock, so tests advance a
// FakeClock by hand instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time in milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    qint64 nowSeconds() const { return nowMs() / 1000; }

    virtual std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay,
                                                   std::function<void()> callback) = 0;
    virtual std::unique_ptr<ClockTimer> periodic(std::chrono::milliseconds interval,
                                                 std::function<void()> callback) = 0;

    // Completes after the delay; destroying the awaiting coroutine cancels the timer.
    QCoro::Task<> sleepFor(std::chrono::milliseconds delay);

    // The process's real clock (Qt timers on the calling thread's event loop).
    static Clock &system();
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);
    ~FakeClock() override;

    qint64 nowMs() const override { return m_now; }
    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override;
    std::unique_ptr<ClockTimer> periodic(std::chrono::milliseconds interval,
                                         std::function<void()> callback) override;

    // Moves time forward, firing every timer that falls due on the way, in due order.
    void advance(std::chrono::milliseconds by);
    // Jumps the wall clock without firing timers (a clock change on the machine).
    void setNowMs(qint64 ms) { m_now = ms; }
    // Number of timers still scheduled.
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    // Time until the next timer, or -1 when none is scheduled.
    qint64 nextDueInMs() const;

private:
    struct Entry {
        qint64 due;
        qint64 interval; // 0 for one-shot
        std::function<void()> callback;
    };
    class Handle;
    friend class Handle;

    quint64 schedule(qint64 due, qint64 interval, std::function<void()> callback);
    void remove(quint64 id);

    qint64 m_now;
    quint64 m_nextId = 1;
    std::map<quint64, Entry> m_timers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmora
