#pragma once

#include <functional>
#include <memory>

namespace velmora {

class Clock;
class ClockTimer;

// Whole seconds counted down to 0, one a second, on an injected clock: a "send again in N s"
// button or the time left on a code. Reaches 0 and stops by itself; each tick reports.
class Countdown {
public:
    // idle: the value shown while nothing counts (0, or -1 for "no countdown at all").
    Countdown(Clock &clock, std::function<void()> onTick, int idle = 0);
    ~Countdown();
    Countdown(const Countdown &) = delete;
    Countdown &operator=(const Countdown &) = delete;

    // Replaces whatever runs; counts from `seconds` when above 0, else just shows it.
    void start(int seconds);
    // Stops and shows the idle value.
    void stop();

    int seconds() const { return m_seconds; }
    bool running() const { return m_timer != nullptr; }

private:
    Clock &m_clock;
    std::function<void()> m_onTick;
    int m_idle;
    int m_seconds;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace velmora
