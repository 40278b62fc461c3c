/*
 * Drives the launch page from the session's async value, a one-shot delay timer and the busy flag
 * of a retry or sign-out. Each of these ends in changed(), and the getters work out the error or
 * spinner from the current state when they are read. Both actions go to the session notifier
 * through runBusy().
 */
#include "pages/launch/launch_page_state.h"

#include "core/api/api_error_text.h"
#include "core/time/clock.h"
#include "l10n/app_locale.h"

namespace velmora {

LaunchPageState::LaunchPageState(QObject *parent) : PageState(parent)
{
    start(Clock::system());
}

LaunchPageState::LaunchPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent)
{
    start(clock);
}

// Defined here because the header only forward-declares ClockTimer, and unique_ptr needs the
// complete type to delete it.
LaunchPageState::~LaunchPageState() = default;

void LaunchPageState::start(Clock &clock)
{
    m_spinnerTimer = clock.singleShot(std::chrono::milliseconds(spinnerDelayMs), [this] {
        m_spinnerDue = true;
        Q_EMIT changed();
    });
    watch(sessionProvider, [this](const AsyncValue<SessionState> &value) {
        m_session = value;
        Q_EMIT changed();
    });
    // While a retry or sign-out runs the error gives way to the spinner.
    connect(this, &PageState::busyChanged, this, &LaunchPageState::changed);
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &LaunchPageState::changed);
}

bool LaunchPageState::failed() const
{
    // A retry after an error makes busy() true, so this turns false and the spinner shows at once,
    // even before the 600 ms are over.
    return m_session.hasError() && !busy();
}

QString LaunchPageState::errorText() const
{
    return m_session.hasError() ? apiErrorText(m_session.error()) : QString();
}

void LaunchPageState::retry()
{
    BusyAction action = [session = notifier(sessionProvider)] { return session->retry(); };
    (void)runBusy(std::move(action));
}

void LaunchPageState::signOut()
{
    BusyAction action = [session = notifier(sessionProvider)] { return session->signOut(); };
    (void)runBusy(std::move(action));
}

} // namespace velmora
