/*
 * Folds bursts of requests into single runs of an asynchronous check. The flags live in a shared
 * State that the queued timer callback and the running coroutine also hold, so both can still read
 * them after the CoalescedCheck is destroyed.
 */
#include "core/async/coalesced_check.h"

#include <QPointer>
#include <QTimer>

namespace velmora {

struct CoalescedCheck::State {
    QPointer<QObject> owner;
    Check check;
    bool alive = true;
    bool scheduled = false;
    bool running = false;
    bool rerun = false;
};

CoalescedCheck::CoalescedCheck(QObject *owner, Check check) : m_state(std::make_shared<State>())
{
    m_state->owner = owner;
    m_state->check = std::move(check);
}

CoalescedCheck::~CoalescedCheck()
{
    m_state->alive = false;
}

bool CoalescedCheck::scheduled() const
{
    return m_state->scheduled;
}

bool CoalescedCheck::running() const
{
    return m_state->running;
}

void CoalescedCheck::request()
{
    schedule(m_state);
}

void CoalescedCheck::schedule(const std::shared_ptr<State> &state)
{
    State &s = *state;
    if (!s.alive || !s.owner)
        return;
    if (s.running) {
        s.rerun = true;
        return;
    }
    if (s.scheduled)
        return;
    s.scheduled = true;
    QTimer::singleShot(0, s.owner.data(), [state] {
        // Cleared before the run; left set, it would make the repeat asked for during the run look
        // already queued.
        state->scheduled = false;
        if (state->alive && state->owner)
            (void)run(state);
    });
}

QCoro::Task<> CoalescedCheck::run(std::shared_ptr<State> state)
{
    state->running = true;
    try {
        co_await state->check();
    } catch (...) {
        // The check reports its own failures; one that escapes must not stop later checks.
    }
    state->running = false;
    if (state->rerun) {
        state->rerun = false;
        // The repeat goes back through the timer, so a check that requests itself neither recurses
        // nor starves the event loop.
        schedule(state);
    }
}

} // namespace velmora
