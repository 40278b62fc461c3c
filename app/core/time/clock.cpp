/*
 * Provides a real clock on Qt timers and a fake one that moves only when told. Both hand out
 * handles that cancel their timer when destroyed, and sleepFor builds on singleShot, so it works
 * with either. The fake clock keeps its timers in a map by id, and advance fires them one by one
 * while stepping the time.
 */
#include "core/time/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace velmora {

namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> callback)
        : m_callback(std::move(callback))
    {
        m_timer.setSingleShot(!repeat);
        // Qt's default coarse timers may be off by about five percent.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Copy first: the callback may destroy this handle.
            auto callback = m_callback;
            callback();
        });
        m_timer.start(delay);
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override
    {
        return std::make_unique<QtClockTimer>(delay, false, std::move(callback));
    }
    std::unique_ptr<ClockTimer> periodic(std::chrono::milliseconds interval,
                                         std::function<void()> callback) override
    {
        return std::make_unique<QtClockTimer>(interval, true, std::move(callback));
    }
};

struct SleepAwaiter {
    Clock &clock;
    std::chrono::milliseconds delay;
    // Lives in the awaiting coroutine's frame, so destroying the coroutine destroys the handle and
    // the timer cannot resume a dead frame.
    std::unique_ptr<ClockTimer> timer;

    // A zero or negative delay continues at once, without a timer.
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = clock.singleShot(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleepFor(std::chrono::milliseconds delay)
{
    co_await SleepAwaiter{*this, delay, nullptr};
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

// A handle may outlive its clock. The weak m_alive expires with the clock, and m_clock is not
// touched after that.
class FakeClock::Handle final : public ClockTimer {
public:
    Handle(FakeClock *clock, quint64 id) : m_clock(clock), m_id(id), m_alive(clock->m_alive) {}
    ~Handle() override { cancel(); }
    void cancel() override
    {
        if (!m_alive.expired() && m_id != 0)
            m_clock->remove(m_id);
        m_id = 0;
    }
    bool isActive() const override
    {
        return !m_alive.expired() && m_id != 0 && m_clock->m_timers.count(m_id) != 0;
    }

private:
    FakeClock *m_clock;
    quint64 m_id;
    std::weak_ptr<bool> m_alive;
};

FakeClock::FakeClock(qint64 startMs) : m_now(startMs) {}
FakeClock::~FakeClock() = default;

quint64 FakeClock::schedule(qint64 due, qint64 interval, std::function<void()> callback)
{
    // Ids start at 1, leaving 0 to mark a cancelled handle. They rise, so the map's order is the
    // scheduling order.
    const quint64 id = m_nextId++;
    m_timers.emplace(id, Entry{due, interval, std::move(callback)});
    return id;
}

void FakeClock::remove(quint64 id)
{
    m_timers.erase(id);
}

std::unique_ptr<ClockTimer> FakeClock::singleShot(std::chrono::milliseconds delay,
                                                  std::function<void()> callback)
{
    // A negative delay counts as due now, but the callback still waits for the next advance, even
    // one of 0 ms.
    const quint64 id = schedule(m_now + std::max<qint64>(0, delay.count()), 0, std::move(callback));
    return std::make_unique<Handle>(this, id);
}

std::unique_ptr<ClockTimer> FakeClock::periodic(std::chrono::milliseconds interval,
                                                std::function<void()> callback)
{
    // At least 1, because an interval of 0 marks a one-shot entry.
    const qint64 step = std::max<qint64>(1, interval.count());
    const quint64 id = schedule(m_now + step, step, std::move(callback));
    return std::make_unique<Handle>(this, id);
}

qint64 FakeClock::nextDueInMs() const
{
    qint64 best = -1;
    for (const auto &[id, entry] : m_timers) {
        if (best < 0 || entry.due < best)
            best = entry.due;
    }
    // A timer already overdue after setNowMs gives 0, keeping -1 for no timers.
    return best < 0 ? -1 : std::max<qint64>(0, best - m_now);
}

// With a 400 ms periodic timer, advancing 1000 ms fires at 400 and 800 and leaves the next one due
// in 200 ms.
void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_now + std::max<qint64>(0, by.count());
    for (;;) {
        // Earliest due timer (ties in scheduling order).
        auto next = m_timers.end();
        // Searched afresh each round, because a callback may add or cancel timers.
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // setNowMs may have moved the clock past this due time; firing must not turn it back.
        m_now = std::max(m_now, next->second.due);
        // The callback is copied and the entry updated before the call, since the callback may
        // cancel its own timer and invalidate next.
        auto callback = next->second.callback;
        if (next->second.interval > 0)
            next->second.due += next->second.interval;
        else
            m_timers.erase(next);
        callback();
    }
    m_now = target;
}

} // namespace velmora
