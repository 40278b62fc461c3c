/*
 * Reduces the session's state to one offline flag for a banner and retries the session on request.
 * Both constructors call start(), whose watch signals only when the flag changes.
 */
#include "ui/offline_bar.h"

#include "state/session.h"

namespace velmora {

OfflineBarState::OfflineBarState(QObject *parent) : PageState(parent)
{
    start();
}

OfflineBarState::OfflineBarState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void OfflineBarState::start()
{
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        const SessionState *session = value.valueOrNull();
        // No value yet, or an empty session, counts as not offline.
        const bool offline = session && *session && (*session)->offline;
        if (offline != m_offline) {
            m_offline = offline;
            Q_EMIT changed();
        }
    });
}

void OfflineBarState::retry()
{
    const auto session = notifier(sessionProvider);
    runBusy([session]() -> QCoro::Task<> {
        auto retrying = session->retry();
        co_await std::move(retrying);
    });
}

} // namespace velmora
