/*
 * Keeps the latest friend privacy settings as JSON and derives the page's switches, count and
 * notes from them on demand. A change goes to the repository with the settings' version, and the
 * provider is then read again, so the page shows stored values and not its own guess. Sub-pages
 * and the way back follow one of two paths, depending on whether the page was pushed or reached
 * through the router.
 */
#include "pages/friend_privacy_page/friend_privacy_page_state.h"

#include "data/friend_privacy.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/friend_privacy.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

namespace velmora {

FriendPrivacyPageState::FriendPrivacyPageState(QObject *parent) : PageState(parent)
{
    start();
}

FriendPrivacyPageState::FriendPrivacyPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void FriendPrivacyPageState::start()
{
    // wayRows() takes busy() as an input, so a busy change has to make bindings on changed read
    // the rows again.
    connect(this, &PageState::busyChanged, this, &FriendPrivacyPageState::changed);
    watch(friendPrivacyProvider, [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        // Copied only when there is data; while a load runs or fails without any, the last
        // settings stay readable.
        if (const Json *settings = value.valueOrNull())
            m_settings = *settings;
        Q_EMIT changed();
    });
}

bool FriendPrivacyPageState::requireApproval() const
{
    return privacyFlag(m_settings, "require_approval");
}

int FriendPrivacyPageState::blockedCount() const
{
    return int(jsonInt(jsonField(m_settings, "blocked_count")));
}

QList<FriendWayValue> FriendPrivacyPageState::wayRows() const
{
    return friend_privacy::wayRows(m_settings, busy(), appShowsChinese());
}

bool FriendPrivacyPageState::showsPhoneRow() const
{
    // Both are needed: the settings must report support, and a page must be registered under that
    // name for the row to open.
    return privacyFlag(m_settings, "mobile_bind_supported") && namedPage(QStringLiteral("secure-contact"));
}

QString FriendPrivacyPageState::note() const
{
    return friend_privacy::waysNote(m_settings, appShowsChinese());
}

void FriendPrivacyPageState::change(const QString &key, bool on)
{
    (void)doChange(key, on);
}

QCoro::Task<> FriendPrivacyPageState::doChange(QString key, bool on)
{
    // One change at a time for the whole page, whichever key it concerns.
    if (busy())
        co_return;
    QPointer<FriendPrivacyPageState> self(this);
    // Only switching approval off asks first; switching it on, or changing another key, goes
    // straight to the request.
    if (key == QLatin1String("require_approval") && !on) {
        QString label = localizedPick("确定", "OK");
        QString message = localizedPick("别人通过你允许的方式添加时，无需你逐一同意。",
                                        "People can add you through enabled methods without your approval.");
        ConfirmOptions options{false, localizedPick("关闭好友验证", "Turn off approval")};
        ViewContext context = ViewContext::of(*this);
        const bool confirmed =
            co_await showConfirm(std::move(context), std::move(label), std::move(message), std::move(options));
        // The dialog may outlast the page, so the guard is tested before any member is read again.
        if (!confirmed || !self || !self->mounted())
            co_return;
    }
    Json body = Json::object();
    // Read after the dialog, so the version is that of the settings held now. Turning approval off
    // at version 7 sends {"version": 7, "changes": {"require_approval": false}}.
    body["version"] = jsonField(m_settings, "version");
    body["changes"] = Json::object({{key.toStdString(), on}});
    ProviderContainer *c = &container();
    // Captures the container and a copy of the body instead of the page, so the request does not
    // depend on the page staying alive.
    BusyAction send = [c, body]() -> QCoro::Task<> {
        const auto repository = c->read(repositoryProvider);
        auto request = repository->privacy(QStringLiteral("update"), body);
        (void)co_await std::move(request);
        // Busy until the settings as stored have arrived.
        c->invalidate(friendPrivacyProvider);
        (void)co_await c->future(friendPrivacyProvider);
    };
    const bool ok = co_await runBusy(std::move(send));
    // A failed change reads the settings again, so the switches return to what is stored. After a
    // success the action has already done this.
    if (!ok && self && self->mounted())
        invalidate(friendPrivacyProvider);
}

void FriendPrivacyPageState::openSub(const char *route, const char *name)
{
    // A pushed page opens its sub-page by name in its own view context; otherwise the router gets
    // the route. Callers must pass a route and a name that mean the same page.
    if (m_pushed) {
        (void)pushNamedPage(ViewContext::of(*this), QString::fromLatin1(name));
        return;
    }
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->push(QString::fromLatin1(route));
}

void FriendPrivacyPageState::openWays()
{
    openSub("/settings/privacy/ways", "friend-privacy-ways");
}

void FriendPrivacyPageState::openBlacklist()
{
    openSub("/settings/privacy/blacklist", "blacklist");
}

void FriendPrivacyPageState::openPhone()
{
    (void)doOpenPhone();
}

QCoro::Task<> FriendPrivacyPageState::doOpenPhone()
{
    // Looked up again here, since the call may come when no such page is registered; it then does
    // nothing.
    std::optional<PageContent> page = namedPage(QStringLiteral("secure-contact"));
    if (!page)
        co_return;
    QPointer<FriendPrivacyPageState> self(this);
    page->properties.insert(QStringLiteral("mobile"), true);
    PageRequest request{page->page, page->properties};
    ViewContext context = ViewContext::of(*this);
    (void)co_await pushPage(std::move(context), std::move(request));
    // The wait ends once the pushed page is done; the settings are then read again in case they
    // changed there.
    if (self && self->mounted())
        invalidate(friendPrivacyProvider);
}

void FriendPrivacyPageState::retry()
{
    invalidate(friendPrivacyProvider);
}

void FriendPrivacyPageState::back()
{
    // Same two ways out as on the blacklist page, except that the router falls back to "/me".
    if (m_pushed) {
        Q_EMIT closeRequested();
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && !router->pop())
        router->go(QStringLiteral("/me"));
}

} // namespace velmora
