/*
 * Acts on a tapped menu item by its type text: each known type is handled and returns at once, and
 * whatever remains falls through to a plain-text dialog. Pages inside the app are pushed only when
 * the router knows their path, so a page the client lacks ends in a toast.
 */
#include "ui/application_menu.h"

#include "core/format/format.h"
#include "core/format/share_links.h"
#include "core/state/screen_state.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "ui/open_link.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QRegularExpression>
#include <QUrl>

namespace velmora {

namespace {

// Does nothing where the context has no prompts, so callers need no check before a toast.
void menuToast(const ViewContext &context, const char *zh, const char *en)
{
    if (context.prompts())
        context.prompts()->toast(localizedPick(QString::fromUtf8(zh), QString::fromUtf8(en)));
}

// Pushes the route when its page is part of the client; false otherwise.
bool pushIfKnown(ScreenState &state, const QString &path)
{
    const std::shared_ptr<Router> router = state.read(routerProvider);
    if (!router || !router->hasRoute(path))
        return false;
    router->push(path);
    return true;
}

QString applicationPath(const QString &publicId)
{
    // Encoding keeps the id within one path segment: "a/b" becomes "/applications/a%2Fb" and
    // cannot name a deeper route.
    return QStringLiteral("/applications/") + QString::fromUtf8(QUrl::toPercentEncoding(publicId));
}

} // namespace

void openApplicationMenuItem(ScreenState &state, const Json &item, const QString &publicId, std::function<void()> onPosts)
{
    const ViewContext context = ViewContext::of(state);
    const QString type = jsonText(jsonField(item, "type"));
    const QString content = jsonText(jsonField(item, "content"));
    if (type == QLatin1String("shop")) {
        static const QRegularExpression publicIdPattern(QStringLiteral("^a[a-f0-9]{20}$"));
        // The pattern is tested first, so a malformed id never reaches the router; a missing shop
        // route gives the same toast.
        if (!publicIdPattern.match(publicId).hasMatch() || !pushIfKnown(state, applicationPath(publicId) + QStringLiteral("/shop")))
            menuToast(context, "商店暂不可用", "Shop unavailable");
        return;
    }
    if (type == QLatin1String("posts")) {
        // Calling an empty std::function throws, hence the test.
        if (onPosts)
            onPosts();
        return;
    }
    if (type == QLatin1String("web")) {
        if (const std::optional<QUrl> url = httpsUriOrNull(content))
            (void)openLink(context, *url);
        else
            menuToast(context, "非安全网址无法访问", "Unsafe address cannot be opened");
        return;
    }
    if (type == QLatin1String("application")) {
        // This id comes from the item's content, not from `publicId`, which names the application
        // that owns the menu.
        const std::optional<QString> id = applicationIdOf(content);
        if (!id)
            menuToast(context, "非安全网址无法访问", "Unsafe address cannot be opened");
        else if (!pushIfKnown(state, applicationPath(*id)))
            // The application pages are not part of this client yet: no way to the error page.
            menuToast(context, "应用号暂不可用", "Application unavailable");
        return;
    }
    if (!context.prompts())
        return;
    DialogRequest dialog;
    dialog.title = jsonText(jsonField(item, "title"));
    dialog.selectableText = content;
    dialog.actions.push_back({localizedPick(QStringLiteral("关闭"), QStringLiteral("Close")), true, DialogTone::Primary, true});
    // The dialog's result is dropped, as nothing here waits for it to close.
    auto showing = context.prompts()->dialog(std::move(dialog));
    Q_UNUSED(showing);
}

} // namespace velmora
