/*
 * Watches the grants in authorizedAppsProvider and keeps a copy for the rows. revoke() finds the
 * client id, revokeFlow() asks the user and calls the repository, and invalidating the provider
 * then brings the new list back through the same watch. The copy is never edited in place.
 */
#include "pages/authorized_apps_page/authorized_apps_page_state.h"

#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

AuthorizedAppsPageState::AuthorizedAppsPageState(QObject *parent) : PageState(parent)
{
    start();
}

AuthorizedAppsPageState::AuthorizedAppsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void AuthorizedAppsPageState::start()
{
    watch(authorizedAppsProvider, [this](const AsyncValue<std::vector<Json>> &value) {
        m_face = asyncFace<std::vector<Json>>(value, [](const std::vector<Json> &grants) { return grants.empty(); });
        // A state without a value, such as a first load that failed, leaves the last grants as
        // they were.
        if (const std::vector<Json> *grants = value.valueOrNull())
            m_grants = *grants;
        Q_EMIT changed();
    });
}

void AuthorizedAppsPageState::reload()
{
    invalidate(authorizedAppsProvider);
}

void AuthorizedAppsPageState::revoke(int index)
{
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || std::size_t(index) >= m_grants.size())
        return;
    // A grant that names no client has nothing to revoke.
    const QString clientId = authorized_apps::clientId(m_grants[std::size_t(index)]);
    if (clientId.isEmpty())
        return;
    (void)revokeFlow(clientId);
}

QCoro::Task<> AuthorizedAppsPageState::revokeFlow(QString clientId)
{
    QPointer<AuthorizedAppsPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    QString label = localizedPick("撤销授权", "Revoke");
    QString message = localizedPick("撤销后，该应用的访问令牌立即失效；再次使用需重新授权。",
                                    "Revoking invalidates the app’s access tokens immediately; it must ask again.");
    const bool confirmed = co_await showConfirm(context, std::move(label), std::move(message));
    // The page may have gone while the dialog was open, so self is tested before mounted() is
    // called.
    if (!self || !confirmed || !mounted())
        co_return;
    ProviderContainer *container = &this->container();
    // The action captures the container and the id but not the page, so it can finish without it.
    // A lambda coroutine reads its captures from the closure, which therefore has to live until
    // the coroutine ends.
    BusyAction action = [container, clientId]() -> QCoro::Task<> {
        const std::shared_ptr<Repository> repository = container->read(repositoryProvider);
        co_await repository->revokeAuthorizedApp(clientId);
        // A revoke that throws skips this, so the list is refreshed only after a success.
        container->invalidate(authorizedAppsProvider);
    };
    co_await runGuarded(context, std::move(action));
}

} // namespace velmora
