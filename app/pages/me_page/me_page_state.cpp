/*
 * Builds the rows and quick actions of the "me" tab from a fixed table of targets and opens the
 * one whose key is chosen. Watches on the session, the update state and the application directory,
 * together with locale changes, feed the state. The last three go through refresh(), which
 * rebuilds both lists and signals only when they differ. The session affects just the header, so
 * its callback signals by itself. The keys placed in the rows are the ones open() looks up again
 * in the table.
 */
#include "pages/me_page/me_page_state.h"

#include "data/application_directory.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/updates/update_state.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

// Decides how a target is opened: Route is a path for Router::push and needs the router to know
// it, Page is a name for pushNamedPage.
enum class Via { Route, Page };

struct Target {
    const char *key;
    const char *zh;
    const char *en;
    const char *icon;
    Via via;
    // A route path or a page's name; empty while the page has not landed.
    const char *target;
};

constexpr Target kRewards{"rewards", "我的悬赏", "My rewards", "★", Via::Route, "/community/rewards"};
constexpr Target kApplications{"applications", "应用号", "Applications", "▦", Via::Route, "/applications/workbench"};
constexpr Target kAddresses{"addresses", "我的地址", "My addresses", "⌖", Via::Page, "addresses"};
constexpr Target kSettings{"settings", "设置", "Settings", "⚙", Via::Page, "settings"};
constexpr Target kWallet{"wallet", "钱包", "Wallet", "¥", Via::Page, "wallet"};
constexpr Target kPosts{"posts", "我的发布", "Posts", "✎", Via::Route, "/me/posts"};
constexpr Target kFavorites{"favorites", "收藏", "Saved", "⚑", Via::Page, "favorites"};
// open() searches this list alone, so a target that is shown but not listed here would do nothing
// when tapped. The first matching key wins, so keys must stay unique.
constexpr const Target *kTargets[] = {&kRewards, &kApplications, &kAddresses, &kSettings,
                                      &kWallet,  &kPosts,        &kFavorites};

bool landed(const Target &t, const std::function<bool(const QString &)> &hasRoute)
{
    if (!*t.target)
        return false;
    // A page with a name counts as landed without asking anyone; a route needs hasRoute to confirm
    // it. An empty hasRoute function therefore hides the route targets but keeps the named pages.
    return t.via != Via::Route || (hasRoute && hasRoute(QString::fromUtf8(t.target)));
}

SettingsRowValue rowOf(const Target &t, bool zh)
{
    SettingsRowValue row;
    row.key = QString::fromLatin1(t.key);
    row.title = QString::fromUtf8(zh ? t.zh : t.en);
    row.icon = QString::fromUtf8(t.icon);
    return row;
}

} // namespace

QList<SettingsSectionValue> meSections(const std::function<bool(const QString &)> &hasRoute, bool applicationsVerified,
                                       bool updateAvailable)
{
    const bool zh = appShowsChinese();
    SettingsSectionValue first;
    for (const Target *t : {&kRewards, &kApplications, &kAddresses}) {
        // Targets are told apart by address, so the loop has to run over pointers to the constants
        // themselves, not over copies.
        if (t == &kApplications && !applicationsVerified)
            continue;
        if (landed(*t, hasRoute))
            first.rows.append(rowOf(*t, zh));
    }
    SettingsSectionValue second;
    // Settings is added without a landed() test, so the result has this section even when the
    // first one is left out. With no known routes and an unverified directory the result is
    // [addresses], [settings].
    SettingsRowValue settings = rowOf(kSettings, zh);
    settings.dot = updateAvailable;
    second.rows.append(settings);
    QList<SettingsSectionValue> out;
    if (!first.rows.isEmpty())
        out.append(first);
    out.append(second);
    return out;
}

QList<MeQuickAction> meQuickActions(const std::function<bool(const QString &)> &hasRoute)
{
    const bool zh = appShowsChinese();
    QList<MeQuickAction> out;
    for (const Target *t : {&kWallet, &kPosts, &kFavorites}) {
        MeQuickAction action;
        action.key = QString::fromLatin1(t->key);
        action.icon = QString::fromUtf8(t->icon);
        action.label = QString::fromUtf8(zh ? t->zh : t->en);
        // Unlike the rows, an action that has not landed stays in the list, only disabled, so the
        // three positions do not shift. With no known routes, wallet and favorites are enabled and
        // posts is not.
        action.enabled = landed(*t, hasRoute);
        out.append(action);
    }
    return out;
}

MePageState::MePageState(QObject *parent) : PageState(parent)
{
    start();
}

MePageState::MePageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void MePageState::start()
{
    watch(sessionProvider, [this](const AsyncValue<SessionState> &session) {
        // While the session loads or failed, no header.
        const SessionState *known =
            session.hasValue() && !session.isLoading() && !session.hasError() ? session.valueOrNull() : nullptr;
        std::optional<Session> user = known ? *known : std::nullopt;
        // Provider updates that leave the user as it was cause no signal, so the header's bindings
        // are not read again for nothing.
        if (user == m_user)
            return;
        m_user = std::move(user);
        emit changed();
    });
    watch(updateProvider, [this](const UpdateState &update) {
        m_updateAvailable = update.available();
        refresh();
    });
    watch(applicationDirectoryProvider, [this](const AsyncValue<std::shared_ptr<const ApplicationDirectory>> &value) {
        // Hidden while the directory loads or failed.
        const auto *directory = value.hasValue() && !value.hasError() ? value.valueOrNull() : nullptr;
        m_verified = directory && *directory && applicationsVerified(**directory);
        refresh();
    });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        // refresh() signals only if a list changed, and accountLine() is in neither list, so
        // changed() is also emitted here to have its label read again in the new language.
        refresh();
        emit changed();
    });
    refresh();
}

void MePageState::refresh()
{
    // The router is looked up on each refresh rather than watched, so the lists reflect the routes
    // known at the last refresh. A null router counts as having no routes.
    const std::shared_ptr<Router> router = read(routerProvider);
    const auto hasRoute = [&router](const QString &path) { return router && router->hasRoute(path); };
    auto sections = meSections(hasRoute, m_verified, m_updateAvailable);
    auto quick = meQuickActions(hasRoute);
    // Both lists are compared before either is stored, so one changed() covers both and readers
    // never see a new list next to an old one.
    if (sections == m_sections && quick == m_quick)
        return;
    m_sections = std::move(sections);
    m_quick = std::move(quick);
    emit changed();
}

// Computed on each read from the stored lists, without changing them. With wallet and favorites
// enabled but posts disabled, the result is [wallet, favorites] followed by the sections of
// m_sections; with no enabled action it equals m_sections.
QList<SettingsSectionValue> MePageState::wideSections() const
{
    SettingsSectionValue quick;
    for (const MeQuickAction &action : m_quick) {
        if (!action.enabled)
            continue;
        SettingsRowValue row;
        row.key = action.key;
        row.title = action.label;
        row.icon = action.icon;
        quick.rows.append(row);
    }
    QList<SettingsSectionValue> out = m_sections;
    if (!quick.rows.isEmpty())
        out.prepend(quick);
    return out;
}

QString MePageState::accountLine() const
{
    return localizedPick("账号：", "Account: ") + (m_user ? m_user->user.account : QString());
}

void MePageState::open(const QString &key)
{
    for (const Target *t : kTargets) {
        if (key != QLatin1String(t->key) || !*t->target)
            continue;
        if (t->via == Via::Route) {
            // The route is checked again because open() takes any key, including that of a
            // disabled action. A route target ends the search here even when nothing was pushed,
            // so its path never reaches pushNamedPage.
            if (const std::shared_ptr<Router> router = read(routerProvider); router && router->hasRoute(QString::fromUtf8(t->target)))
                router->push(QString::fromUtf8(t->target));
            return;
        }
        (void)pushNamedPage(ViewContext::of(*this), QString::fromUtf8(t->target));
        return;
    }
}

void MePageState::openProfile()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("profile"));
}

void MePageState::openCard()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("my-card"));
}

} // namespace velmora
