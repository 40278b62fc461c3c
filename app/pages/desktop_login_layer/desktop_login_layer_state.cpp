/*
 * Connects the sign-in controller to the properties of the dialog. start watches two providers: a
 * new controller goes through follow, which moves the signal connection over, and the API client
 * supplies the host name. Updates end in changed, after which face is computed anew from the
 * controller's current request. The typed code and its error are kept here, and the code is
 * checked before an approval is sent.
 */
#include "pages/desktop_login_layer/desktop_login_layer_state.h"

#include "core/api/api_client.h"
#include "desktop/desktop_login_provider.h"
#include "state/desktop_login.h"
#include "state/session.h"

namespace velmora {

DesktopLoginLayerState::DesktopLoginLayerState(QObject *parent) : ScreenState(parent)
{
    start();
}

DesktopLoginLayerState::DesktopLoginLayerState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent)
{
    start();
}

DesktopLoginLayerState::~DesktopLoginLayerState()
{
    // The controller is shared and may outlive this object. QObject would cut the connection only
    // after the members used by the lambda are destroyed.
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
}

void DesktopLoginLayerState::start()
{
    watch(desktopLoginProvider, [this](const std::shared_ptr<DesktopLoginController> &controller) {
        follow(controller);
    });
    watch(apiClientProvider, [this](const std::shared_ptr<ApiClient> &client) {
        m_host = client ? client->baseUrl().host() : QString();
        Q_EMIT changed();
    });
}

void DesktopLoginLayerState::follow(std::shared_ptr<DesktopLoginController> controller)
{
    // Without this the previous controller, if still alive, would keep triggering the lambda.
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
    m_controller = std::move(controller);
    if (m_controller) {
        connect(m_controller.get(), &DesktopLoginController::changed, this, [this] {
            // A new request starts with an empty code field.
            const DesktopLoginRequest *shown = m_controller->current();
            // The stored pointer only identifies the request and is not dereferenced. Other
            // changes to the same request, such as deciding, keep the typed code.
            if (shown != m_shownRequest) {
                m_shownRequest = shown;
                m_typedCode.clear();
                m_codeError.clear();
            }
            Q_EMIT changed();
        });
    }
    m_shownRequest = m_controller ? m_controller->current() : nullptr;
    Q_EMIT changed();
}

DesktopLoginFace DesktopLoginLayerState::face() const
{
    return desktop_login::face(m_controller ? m_controller->current() : nullptr, m_host);
}

void DesktopLoginLayerState::setTypedCode(const QString &code)
{
    // Setting the same text again keeps the error visible and emits nothing.
    if (code == m_typedCode)
        return;
    m_typedCode = code;
    m_codeError.clear();
    Q_EMIT changed();
}

void DesktopLoginLayerState::allow()
{
    const DesktopLoginRequest *request = m_controller ? m_controller->current() : nullptr;
    // A second press while a decision is running is ignored.
    if (!request || request->deciding)
        return;
    if (!matchesCode(request->details, m_typedCode)) {
        m_codeError = desktop_login::mismatchText();
        Q_EMIT changed();
        return;
    }
    (void)m_controller->decide(QStringLiteral("approve"), m_typedCode);
}

void DesktopLoginLayerState::reject()
{
    if (m_controller)
        (void)m_controller->decide(QStringLiteral("reject"));
}

void DesktopLoginLayerState::retry()
{
    const DesktopLoginRequest *request = m_controller ? m_controller->current() : nullptr;
    if (!request || request->pendingDecision.isEmpty())
        return;
    // Approval goes through allow again, so the code now in the field is checked once more.
    if (request->pendingDecision == QLatin1String("approve"))
        allow();
    else
        reject();
}

} // namespace velmora
