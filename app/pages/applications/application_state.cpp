/*
 * Carries a command from submit to its settlement for the screens built on this class. submit
 * stores the command with its completion, and resend does the sending for the first try and for
 * every retry, so both follow the same path. The success branch and the error handler decide
 * whether m_pending is cleared, and commandChanged tells the bindings. openRoute stands apart from
 * this: it runs a follow-up once a pushed page has closed.
 */
#include "pages/applications/application_state.h"

#include "core/format/format.h"
#include "data/applications_repository.h"
#include "data/local/application_store.h"
#include "pages/applications/applications_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/applications.h"

#include <QPointer>

namespace velmora {

ApplicationState::ApplicationState(QObject *parent) : PageState(parent)
{
    connectBusy();
}

ApplicationState::ApplicationState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    connectBusy();
}

void ApplicationState::connectBusy()
{
    // `running` and `retryVisible` depend on busy() as well as on the pending command, so busy
    // changes must raise their signal too.
    connect(this, &PageState::busyChanged, this, &ApplicationState::commandChanged);
}

QString ApplicationState::errorText() const
{
    return m_error ? applications::applicationsErrorText(m_error) : QString();
}

void ApplicationState::setError(std::exception_ptr error)
{
    m_error = std::move(error);
    Q_EMIT commandChanged();
}

QCoro::Task<> ApplicationState::submit(QString action, Json body, Completion completion)
{
    // A pending command blocks a new one even when nothing is being sent; otherwise the unsettled
    // one would be overwritten and could not be resent.
    if (busy() || m_pending)
        co_return;
    m_pending.emplace(std::move(action), std::move(body));
    m_completion = std::move(completion);
    Q_EMIT commandChanged();
    auto sending = resend();
    co_await std::move(sending);
}

void ApplicationState::retry()
{
    (void)resend();
}

QCoro::Task<> ApplicationState::resend()
{
    if (busy() || !m_pending)
        co_return;
    setError(nullptr);
    const QPointer<ApplicationState> self(this);
    const ApplicationCommand command = *m_pending;
    const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
    BusyAction send = [self, command, repository]() -> QCoro::Task<> {
        auto sending = repository->run(command);
        const Json answer = co_await std::move(sending);
        // A closed screen drops a late answer before anything is applied.
        if (!self || !self->mounted())
            co_return;
        if (command.action() == QLatin1String("follow")) {
            if (const std::shared_ptr<LocalApplicationStore> store = self->read(applicationStoreProvider)) {
                auto applying = store->applyResponse(answer);
                // Applied before the command is cleared: if storing fails, the command is still
                // pending when the error handler runs.
                co_await std::move(applying);
                if (!self || !self->mounted())
                    co_return;
            }
        }
        self->m_pending.reset();
        Completion completion = std::move(self->m_completion);
        self->m_completion = {};
        self->invalidate(applicationsBootProvider);
        Q_EMIT self->commandChanged();
        if (completion) {
            auto completing = completion(answer);
            // A failure in here finds the command already cleared, so its error shows without the
            // resend button.
            co_await std::move(completing);
        }
    };
    BusyErrorHandler failed = [self](std::exception_ptr error) {
        // Settled only when the service refused it; otherwise it waits for a resend.
        if (isClientError(error))
            self->m_pending.reset();
        self->setError(std::move(error));
    };
    auto running = runBusy(std::move(send), QVariant(), std::move(failed));
    co_await std::move(running);
}

QCoro::Task<> ApplicationState::openRoute(QString location, Then then, QVariant extra)
{
    const std::shared_ptr<Router> router = read(routerProvider);
    if (!router)
        co_return;
    const QPointer<ApplicationState> self(this);
    auto pushing = router->pushUntilClosed(std::move(location), std::move(extra));
    co_await std::move(pushing);
    if (!self || !self->mounted() || !then)
        co_return;
    auto after = then();
    co_await std::move(after);
}

} // namespace velmora
