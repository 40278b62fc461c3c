#include "pages/launch/launch_page_state.h"

#include "core/api/api_error_text.h"
#include "core/time/clock.h"
#include "kestrio_ui/overlays.h"
#include "l10n/app_locale.h"

#include <QPointer>

namespace velmora {

LaunchPageState::LaunchPageState(QObject *parent) : ScreenState(parent)
{
    start(Clock::system());
}

LaunchPageState::LaunchPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : ScreenState(container, parent)
{
    start(clock);
}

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
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &LaunchPageState::changed);
}

bool LaunchPageState::failed() const
{
    return m_session.hasError() && !m_busy;
}

QString LaunchPageState::errorText() const
{
    return m_session.hasError() ? apiErrorText(m_session.error()) : QString();
}

void LaunchPageState::retry()
{
    runBusy([](SessionController &session) { return session.retry(); });
}

void LaunchPageState::signOut()
{
    runBusy([](SessionController &session) { return session.signOut(); });
}

QCoro::Task<> LaunchPageState::runBusy(std::function<QCoro::Task<>(SessionController &)> action)
{
    if (m_busy)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    QPointer<LaunchPageState> self(this);
    std::shared_ptr<SessionController> session = notifier(sessionProvider);
    std::exception_ptr error;
    try {
        co_await action(*session);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        QelOverlays::instance()->showToast(apiErrorText(error));
    m_busy = false;
    Q_EMIT changed();
}

} // namespace velmora
