/*
 * Shows the security summary as rows and opens the page behind each row. start watches the summary
 * provider, the getters derive rows from the last summary through the account_security rules, and
 * open maps a row's key to a named page or a route. The same page can be pushed above the app or
 * reached by the router, and back behaves accordingly.
 */
#include "pages/account_security_page/account_security_page_state.h"

#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/account_security.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmora {

QCoro::Task<std::optional<QVariant>> pushSecurityPage(ViewContext context, QString name, QVariantMap properties,
                                                      QObject *owned)
{
    const std::optional<PageContent> page = namedPage(name);
    if (!page) {
        // No page will take over the object when the name is unknown, so it is deleted here;
        // callers hand over `owned` in either case.
        delete owned;
        co_return std::nullopt;
    }
    // Inserting the caller's values second lets them replace the page's own under the same key.
    QVariantMap all = page->properties;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        all.insert(it.key(), it.value());
    PageRequest request{page->page, all, owned};
    co_return co_await pushPage(std::move(context), std::move(request));
}

AccountSecurityPageState::AccountSecurityPageState(QObject *parent) : PageState(parent)
{
    start();
}

AccountSecurityPageState::AccountSecurityPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void AccountSecurityPageState::start()
{
    watch(accountSecurityProvider, [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        // An update without a value keeps the previous summary, so the rows stay while the
        // provider reloads or fails.
        if (const Json *summary = value.valueOrNull())
            m_summary = *summary;
        Q_EMIT changed();
    });
}

QString AccountSecurityPageState::account() const
{
    return account_security::accountName(m_summary);
}

QList<SecurityRowValue> AccountSecurityPageState::signInRows() const
{
    return account_security::signInRows(m_summary);
}

bool AccountSecurityPageState::showsUnenforcedHint() const
{
    return account_security::showsUnenforcedHint(m_summary);
}

// Guards the two rows whose targets may be absent: one needs a router route, the other a named
// page. Any other key counts as available without a check, so a new optional row needs its own
// branch here.
bool AccountSecurityPageState::rowAvailable(const QString &key) const
{
    if (key == QLatin1String("authorized-apps")) {
        const std::shared_ptr<Router> router = read(routerProvider);
        return router && router->hasRoute(QStringLiteral("/settings/security/authorized-apps"));
    }
    if (key == QLatin1String("devices"))
        return namedPage(QStringLiteral("devices")).has_value();
    return true;
}

QList<SecurityRowValue> AccountSecurityPageState::activityRows() const
{
    QList<SecurityRowValue> rows;
    for (SecurityRowValue &row : account_security::activityRows(m_summary))
        if (rowAvailable(row.key))
            rows << std::move(row);
    return rows;
}

void AccountSecurityPageState::copyAccount()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(account());
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(localizedPick(QStringLiteral("已复制"), QStringLiteral("Copied")));
}

// The keys are those set by the account_security row functions and must match them exactly; an
// unknown key does nothing. Email and mobile share one page, told apart by its "mobile" property:
// the key "email" passes false, "mobile" passes true.
void AccountSecurityPageState::open(const QString &key)
{
    const ViewContext context = ViewContext::of(*this);
    if (key == QLatin1String("password"))
        (void)pushSecurityPage(context, QStringLiteral("login-password"), {{QStringLiteral("forgot"), false}});
    else if (key == QLatin1String("email") || key == QLatin1String("mobile"))
        (void)pushSecurityPage(context, QStringLiteral("secure-contact"),
                               {{QStringLiteral("mobile"), key == QLatin1String("mobile")}});
    else if (key == QLatin1String("mfa"))
        (void)pushSecurityPage(context, QStringLiteral("mfa-settings"), {});
    else if (key == QLatin1String("events"))
        (void)pushSecurityPage(context, QStringLiteral("security-events"), {});
    else if (key == QLatin1String("devices"))
        (void)pushSecurityPage(context, QStringLiteral("devices"), {});
    else if (key == QLatin1String("authorized-apps"))
        if (const std::shared_ptr<Router> router = read(routerProvider))
            router->push(QStringLiteral("/settings/security/authorized-apps"));
}

void AccountSecurityPageState::retry()
{
    invalidate(accountSecurityProvider);
}

void AccountSecurityPageState::back()
{
    // A pushed page isn't on the router's stack, so it asks its host to close it; popping the
    // router would move the page underneath.
    if (m_pushed) {
        Q_EMIT closeRequested();
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    // With nothing to pop, as when the app opened directly on this route, it goes to "/me".
    if (router && !router->pop())
        router->go(QStringLiteral("/me"));
}

} // namespace velmora
