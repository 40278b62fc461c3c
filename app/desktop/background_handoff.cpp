/*
 * Two flags from update decide the state. With both background and native set, a running socket
 * gets a timer, and when that fires attempt drains pending work and stops the socket; in any other
 * state evaluate cancels the timer and restarts a stopped socket. A finished drain calls evaluate
 * again, so changes that arrive meanwhile take effect afterwards.
 */
#include "desktop/background_handoff.h"

#include "core/state/async_value.h"
#include "core/time/clock.h"
#include "realtime/realtime_socket.h"

namespace velmora {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

BackgroundHandoff::BackgroundHandoff(Hooks hooks, Clock *clock, std::chrono::milliseconds delay)
    : m_hooks(std::move(hooks)), m_clock(clock ? clock : &Clock::system()), m_delay(delay)
{
}

BackgroundHandoff::~BackgroundHandoff()
{
    *m_alive = false;
}

void BackgroundHandoff::update(bool background, bool native)
{
    m_background = background;
    m_native = native;
    evaluate();
}

void BackgroundHandoff::dispose()
{
    m_disposed = true;
    m_timer.reset();
}

void BackgroundHandoff::evaluate()
{
    if (m_disposed || m_draining)
        return;
    const std::shared_ptr<RealtimeSocket> socket = m_hooks.socket ? m_hooks.socket() : nullptr;
    if (!(m_background && m_native)) {
        m_timer.reset();
        if (socket && socket->isStopped()) {
            if (m_hooks.log)
                m_hooks.log(QStringLiteral("handoff: socket started (background=") + flag(m_background) +
                            QStringLiteral(" native=") + flag(m_native) + QLatin1Char(')'));
            socket->start();
        }
        return;
    }
    // A timer already running is left alone, so repeated updates do not push the handoff back.
    if (socket && !socket->isStopped() && !(m_timer && m_timer->isActive())) {
        std::weak_ptr<bool> alive = m_alive;
        m_timer = m_clock->singleShot(m_delay, [this, alive] {
            if (alive.lock())
                auto running = attempt();
        });
    }
}

QCoro::Task<> BackgroundHandoff::attempt()
{
    m_timer.reset();
    if (m_disposed || !(m_background && m_native))
        co_return;
    const std::shared_ptr<RealtimeSocket> socket = m_hooks.socket ? m_hooks.socket() : nullptr;
    if (!socket || socket->isStopped())
        co_return;
    const auto idle = [this](const std::shared_ptr<RealtimeSocket> &s) {
        return !(m_hooks.busy && m_hooks.busy()) && !s->hasPendingRequests();
    };
    // With work still open, evaluate() arms a new timer, so the check repeats after each m_delay,
    // five seconds by default.
    if (!idle(socket)) {
        if (m_hooks.log)
            m_hooks.log(QStringLiteral("handoff: still busy, keeping socket"));
        evaluate();
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    m_draining = true;
    try {
        if (m_hooks.drain)
            co_await m_hooks.drain();
        if (!*alive)
            co_return;
        // The drain may have taken long, so the conditions are tested anew: the flags, the same
        // socket and no new work.
        const std::shared_ptr<RealtimeSocket> now = m_hooks.socket ? m_hooks.socket() : nullptr;
        if (!m_disposed && m_background && m_native && now == socket && idle(socket)) {
            if (m_hooks.log)
                m_hooks.log(QStringLiteral("handoff: socket stopped, native channel receives"));
            co_await socket->stop();
        }
    } catch (...) {
        if (!*alive)
            co_return;
        // A failed drain leaves the socket running, and the evaluate() below arms the next try.
        if (m_hooks.log)
            m_hooks.log(QStringLiteral("handoff: drain failed, keeping socket (") +
                        exceptionText(std::current_exception()) + QLatin1Char(')'));
    }
    // The object may be gone after the waits, so the local copy of the flag is tested before
    // m_draining is written.
    if (!*alive)
        co_return;
    m_draining = false;
    evaluate();
}

} // namespace velmora
