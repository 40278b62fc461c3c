/*
 * Mirrors the shared session list into a page state for QML and ends sessions on request. Both
 * constructors subscribe to devicesProvider; a delivery updates the face and, when it carries
 * data, the entries that the rows are built from. The two sign-out flows are coroutines that first
 * ask the user, then run a guarded action that calls the service and invalidates the provider. The
 * new list therefore arrives through the same subscription, and m_entries is not edited by hand.
 */
#include "pages/devices_page/devices_page_state.h"

#include "core/api/api_exception.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "state/account_security.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/reauthenticate.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

DevicesPageState::DevicesPageState(QObject *parent) : PageState(parent)
{
    start();
}

DevicesPageState::DevicesPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void DevicesPageState::start()
{
    connect(this, &PageState::busyChanged, this, &DevicesPageState::changed);
    watch(devicesProvider, [this](const AsyncValue<std::vector<Json>> &value) {
        m_face = asyncFace(value);
        // A delivery without data leaves the previous entries in place, so rows() can still return
        // them while face() already reports the new condition.
        if (const std::vector<Json> *entries = value.valueOrNull())
            m_entries = *entries;
        Q_EMIT changed();
    });
}

QString DevicesPageState::explanation() const
{
    return localizedPick("仅显示自己的有效登录。移除设备后，该设备需要重新登录。",
                         "Only your active sessions are shown. Removed devices must sign in again.") +
           QLatin1Char('\n') +
           localizedPick("每条记录代表一次登录会话；最多展示最近 100 条。批量退出会处理所有其他会话。",
                         "Each entry is a login session. Up to 100 are shown; signing out others affects all "
                         "other sessions.");
}

void DevicesPageState::reload()
{
    invalidate(devicesProvider);
}

void DevicesPageState::revoke(int index)
{
    // The index comes from the view and may be stale after a refresh, so it is checked against the
    // present list. The current session is refused too.
    if (index < 0 || std::size_t(index) >= m_entries.size() || devices::isCurrent(m_entries[std::size_t(index)]))
        return;
    (void)revokeFlow(m_entries[std::size_t(index)]);
}

QCoro::Task<> DevicesPageState::revokeFlow(Json entry)
{
    // The page may be destroyed while the dialog is open. The QPointer then reads null, and it has
    // to be tested before mounted(), which needs a living object.
    QPointer<DevicesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    QString label = localizedPick("移除设备", "Remove device");
    QString message = localizedPick("确定退出这个设备上的登录？", "Sign out this device?");
    const bool confirmed = co_await showConfirm(context, std::move(label), std::move(message));
    if (!self || !confirmed || !mounted())
        co_return;
    ProviderContainer *container = &this->container();
    // Captures the container and a copy of the entry, not the page, so the request and the refresh
    // after it use no page members.
    BusyAction action = [container, entry]() -> QCoro::Task<> {
        const std::optional<qint64> id = devices::sessionId(entry);
        // Thrown inside the action so that an unusable id takes the same path through runGuarded()
        // as a failed request.
        if (!id)
            throw ApiException(QStringLiteral("API_REQUEST_INVALID"), QStringLiteral("This session cannot be removed"));
        const std::shared_ptr<Repository> repository = container->read(repositoryProvider);
        co_await repository->revokeDevice(*id);
        container->invalidate(devicesProvider);
    };
    co_await runGuarded(context, std::move(action));
}

void DevicesPageState::revokeOthers()
{
    (void)revokeOthersFlow();
}

QCoro::Task<> DevicesPageState::revokeOthersFlow()
{
    QPointer<DevicesPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    QString purpose = QStringLiteral("revoke_others");
    std::shared_ptr<SecurityProof> proof = co_await requireSecurityProof(context, container(), std::move(purpose));
    if (!self || !proof || !mounted())
        co_return;
    ProviderContainer *container = &this->container();
    BusyAction action = [container, proof]() -> QCoro::Task<> {
        const std::shared_ptr<Repository> repository = container->read(repositoryProvider);
        QString revoke = QStringLiteral("revoke_others");
        Json body = Json::object();
        co_await proof->perform(*repository, std::move(revoke), std::move(body));
        // Reached only when perform() did not throw, so a failed sign-out invalidates neither
        // provider.
        container->invalidate(devicesProvider);
        container->invalidate(accountSecurityProvider);
    };
    co_await runGuarded(context, std::move(action));
}

} // namespace velmora
