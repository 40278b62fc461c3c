/*
 * Answers authorization requests of outside applications on behalf of a screen. Hub changes and
 * session updates both end in schedule(), which asks the coalesced check to run process(); that
 * takes one request from the hub and answers it with an error, login_required without a session
 * and server_error otherwise. The hub pointer is set in start(), before the first check can be
 * requested.
 */
#include "pages/external_authorization_layer/external_authorization_layer_state.h"

#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "platform/incoming_shares.h"
#include "state/session.h"
#include "ui/view_context.h"
#include "ui/prompts.h"

#include <QPointer>

namespace velmora {

ExternalAuthorizationLayerState::ExternalAuthorizationLayerState(QObject *parent) : ScreenState(parent)
{
    start();
}

ExternalAuthorizationLayerState::ExternalAuthorizationLayerState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent)
{
    start();
}

ExternalAuthorizationLayerState::~ExternalAuthorizationLayerState() = default;

void ExternalAuthorizationLayerState::start()
{
    m_hub = read(externalAuthorizationsProvider);
    connect(m_hub.get(), &PendingRequests::changed, this, &ExternalAuthorizationLayerState::schedule);
    listen(sessionProvider, [this](const AsyncValue<SessionState> &) { schedule(); });
    // Requests that reached the hub before the connection above still get a check.
    schedule();
}

void ExternalAuthorizationLayerState::schedule()
{
    if (mounted())
        m_check.request();
}

QCoro::Task<> ExternalAuthorizationLayerState::process()
{
    const AsyncValue<SessionState> session = read(sessionProvider);
    // While the session is still loading nothing is taken.
    if (!session.hasValue())
        co_return;
    QPointer<ExternalAuthorizationLayerState> self(this);
    // The local copy keeps the hub alive for the answers below even if this object is destroyed
    // during the wait.
    std::shared_ptr<ExternalAuthorizations> hub = m_hub;
    ++m_takes;
    std::optional<QVariantMap> request;
    try {
        request = co_await hub->take();
        if (!request || !self)
            co_return;
        // Read again, because the session may have ended while take() was waiting.
        const AsyncValue<SessionState> now = read(sessionProvider);
        const SessionState *known = now.valueOrNull();
        if (!known || !known->has_value()) {
            co_await hub->answerError(*request, QStringLiteral("login_required"));
            co_return;
        }
        // This desktop has no confirmation of an outside application's request; it is
        // answered as a failure rather than left waiting.
        throw ApiException(QStringLiteral("EXTERNAL_AUTHORIZATION_UNAVAILABLE"));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // co_await is not allowed in a catch handler, so the answer is started here and not
        // awaited.
        if (request)
            (void)hub->answerError(*request, QStringLiteral("server_error"));
        if (self && mounted())
            if (Prompts *prompts = ViewContext::of(*self).prompts())
                prompts->toast(apiErrorText(failure));
    }
}

} // namespace velmora
