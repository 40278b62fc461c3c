/*
 * Runs asynchronous user actions so that a failure becomes a false result instead of an exception.
 * PageState::runBusy holds a key in m_busyKeys, awaits runGuarded or, when the page gave a
 * handler, runWithHandler, then releases the key. The mounted check comes after the failure, so an
 * error that arrives once the screen has gone is reported by the false result alone.
 */
#include "ui/page_state.h"

#include "ui/common.h"
#include "ui/view_context.h"

#include <algorithm>

namespace velmora {

QCoro::Task<bool> runGuarded(ViewContext context, BusyAction action)
{
    try {
        co_await action();
        co_return true;
    } catch (...) {
        if (context.mounted())
            showErrorToast(context, std::current_exception());
    }
    co_return false;
}

bool PageState::isBusy(const QVariant &key) const
{
    return std::find(m_busyKeys.begin(), m_busyKeys.end(), key) != m_busyKeys.end();
}

QCoro::Task<bool> PageState::runWithHandler(QPointer<PageState> self, BusyAction action,
                                            BusyErrorHandler onError)
{
    try {
        co_await action();
        co_return true;
    } catch (...) {
        if (self && self->mounted())
            onError(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> PageState::runBusy(BusyAction action, QVariant key, BusyErrorHandler onError)
{
    // The check and the hold happen before the first suspension, so a second tap delivered
    // right after the first is refused.
    if (isBusy(key))
        co_return false;
    m_busyKeys.push_back(key);
    emit busyChanged();

    // The page may be destroyed while the action runs, so after the await its members are reached
    // only through this pointer, which turns null by then.
    QPointer<PageState> self(this);
    bool ok = false;
    if (onError) {
        ok = co_await runWithHandler(self, std::move(action), std::move(onError));
    } else {
        ViewContext context = ViewContext::of(*this);
        ok = co_await runGuarded(std::move(context), std::move(action));
    }

    if (self && self->mounted()) {
        const auto at = std::find(self->m_busyKeys.begin(), self->m_busyKeys.end(), key);
        if (at != self->m_busyKeys.end())
            self->m_busyKeys.erase(at);
        emit self->busyChanged();
    }
    co_return ok;
}

} // namespace velmora
