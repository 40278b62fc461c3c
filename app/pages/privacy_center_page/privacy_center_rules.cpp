/*
 * Runs the withdrawal steps strictly one after another, logging failures of the first two and
 * passing on that of the last.
 */
#include "pages/privacy_center_page/privacy_center_rules.h"

#include <QLoggingCategory>

namespace velmora::privacy_center {

namespace {

// Takes the step by value so that the callable lives as long as the coroutine it started.
QCoro::Task<> runIgnoringFailure(std::function<QCoro::Task<>()> step, const char *what)
{
    if (!step)
        co_return;
    try {
        co_await step();
    } catch (...) {
        qWarning("Withdrawing consent: %s failed; going on", what);
    }
}

} // namespace

QCoro::Task<> withdraw(WithdrawSteps steps)
{
    co_await runIgnoringFailure(steps.endCall, "ending the call");
    co_await runIgnoringFailure(steps.signOut, "signing out");
    if (steps.decline)
        co_await steps.decline();
}

} // namespace velmora::privacy_center
