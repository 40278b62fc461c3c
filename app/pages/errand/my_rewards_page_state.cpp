/*
 * Holds the chosen role of the rewards page, handles its navigation, and marks errand changes as
 * seen once the page is on screen. shown() clears what had gathered before, and from then on the
 * pulse listener clears what arrives.
 */
#include "pages/errand/my_rewards_page_state.h"

#include "router/app_routes.h"
#include "router/router.h"
#include "state/errand.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

namespace velmora {

MyRewardsPageState::MyRewardsPageState(QObject *parent) : PageState(parent)
{
    start();
}

MyRewardsPageState::MyRewardsPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void MyRewardsPageState::start()
{
    listen(errandPulseProvider, [this](const ErrandPulse &pulse) {
        // Before the first frame m_shown is false, so a pulse stays unseen until shown() marks it;
        // the user has not looked at anything yet.
        if (pulse.unseen && m_shown)
            notifier(errandPulseProvider)->markSeen();
    });
}

void MyRewardsPageState::shown()
{
    if (m_shown)
        return;
    m_shown = true;
    notifier(errandPulseProvider)->markSeen();
}

void MyRewardsPageState::setRole(const QString &role)
{
    // Any text besides the two known roles is dropped without a signal, so m_role holds one of
    // them at all times.
    if (role == m_role || (role != QLatin1String("publisher") && role != QLatin1String("runner")))
        return;
    m_role = role;
    emit roleChanged();
}

void MyRewardsPageState::openWallet()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("wallet"));
}

void MyRewardsPageState::back()
{
    const std::shared_ptr<Router> router = read(routerProvider);
    // pop() returns false when there is nothing to go back to; the community page then serves as
    // the way out.
    if (router && !router->pop())
        router->go(QStringLiteral("/community"));
}

} // namespace velmora
