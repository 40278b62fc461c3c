/*
 * Counts seconds down on a periodic clock timer; holding its handle is what running() reports.
 */
#include "core/time/countdown.h"

#include "core/time/clock.h"

namespace velmora {

Countdown::Countdown(Clock &clock, std::function<void()> onTick, int idle)
    : m_clock(clock), m_onTick(std::move(onTick)), m_idle(idle), m_seconds(idle)
{
}

Countdown::~Countdown() = default;

void Countdown::start(int seconds)
{
    m_timer.reset();
    m_seconds = seconds;
    if (seconds <= 0)
        return;
    m_timer = m_clock.periodic(std::chrono::seconds(1), [this] {
        if (--m_seconds < 1) {
            m_seconds = 0;
            // Dropped before the report, so the last tick already sees 0 and not running, and may
            // call start again. start(3) reports 2, 1, 0.
            m_timer.reset();
        }
        if (m_onTick)
            m_onTick();
    });
}

void Countdown::stop()
{
    m_timer.reset();
    m_seconds = m_idle;
}

} // namespace velmora
