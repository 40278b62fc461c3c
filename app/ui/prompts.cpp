/*
 * Holds the default answers of Prompts, the providers for the window's prompts and navigator, and
 * the functions that open pages. The named variants look the page up in the routes, merge the
 * caller's properties and go on to pushPage. That function hands the request to the context's
 * navigator, or disposes of it when there is none.
 */
#include "ui/prompts.h"

#include "core/state/providers.h"
#include "kestrio_ui/overlays.h"
#include "router/app_routes.h"
#include "ui/page_navigator.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <qcoro/qcorotask.h>

namespace velmora {

Prompts::~Prompts() = default;

// Not pure virtual, so an implementation without a pay sheet need not override it; callers get the
// same answer as for a closed sheet. The date and time pickers below work alike.
QCoro::Task<std::optional<QString>> Prompts::paySheet(PaySheetRequest)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QDate>> Prompts::pickDate(DatePickRequest)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QTime>> Prompts::pickTime(TimePickRequest)
{
    co_return std::nullopt;
}

Navigator::~Navigator() = default;

QString dialogToneName(DialogTone tone)
{
    switch (tone) {
    case DialogTone::Primary:
        return QStringLiteral("primary");
    case DialogTone::Danger:
        return QStringLiteral("danger");
    case DialogTone::Normal:
        // Leaves the switch for the return below, which also gives a value outside the enum a
        // name.
        break;
    }
    return QStringLiteral("normal");
}

namespace {
const Provider<std::shared_ptr<Prompts>> promptsProviderInstance{
    "promptsProvider", [](Ref &) { return windowPrompts(); }, Lifetime::KeepAlive};
const Provider<std::shared_ptr<Navigator>> navigatorProviderInstance{
    "navigatorProvider", [](Ref &) { return windowNavigator(); }, Lifetime::KeepAlive};
} // namespace

// The public names are references to the instances above, which must come first in this file so
// that they are constructed before use.
const Provider<std::shared_ptr<Prompts>> &promptsProvider = promptsProviderInstance;
const Provider<std::shared_ptr<Navigator>> &navigatorProvider = navigatorProviderInstance;

void closeCovers(Navigator &navigator)
{
    // This closes the pushed pages only; dialogs and sheets belong to the overlays and need the
    // second call.
    navigator.popToRoot();
    QelOverlays::instance()->dismissAll();
}

QCoro::Task<std::optional<QVariant>> pushPage(ViewContext context, PageRequest request)
{
    if (Navigator *navigator = context.navigator())
        co_return co_await navigator->pushPage(std::move(request));
    // With no navigator to take over the page's state, it is deleted here; deleting null does
    // nothing.
    delete request.owned;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QVariant>> Navigator::replacePage(PageRequest request)
{
    request.replaceTop = true;
    co_return co_await pushPage(std::move(request));
}

QCoro::Task<std::optional<QVariant>> replacePage(ViewContext context, PageRequest request)
{
    // Going through the free pushPage keeps its handling of a context without a navigator,
    // including the deletion of the owned object.
    request.replaceTop = true;
    co_return co_await pushPage(std::move(context), std::move(request));
}

QCoro::Task<std::optional<QVariant>> pushNamedPage(ViewContext context, QString name)
{
    QVariantMap none;
    co_return co_await pushNamedPage(std::move(context), std::move(name), std::move(none));
}

QCoro::Task<std::optional<QVariant>> pushNamedPage(ViewContext context, QString name, QVariantMap properties)
{
    std::optional<PageContent> page = namedPage(name);
    if (!page)
        co_return std::nullopt;
    // Inserting overwrites, so where a key is in both maps the caller's value wins over the
    // route's.
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        page->properties.insert(it.key(), it.value());
    // Named, not a braced temporary inside co_await: GCC 12 destroys that twice.
    PageRequest request{page->page, std::move(page->properties)};
    co_return co_await pushPage(std::move(context), std::move(request));
}

QCoro::Task<std::optional<QVariant>> showSearchPage(ViewContext context, QString name, QVariantMap properties)
{
    std::optional<PageContent> page = namedPage(name);
    if (!page)
        co_return std::nullopt;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        page->properties.insert(it.key(), it.value());
    PageRequest request{page->page, std::move(page->properties)};
    // The transition must be set before the push, which is why this does not simply call
    // pushNamedPage.
    request.transition = PageTransition::Fade;
    co_return co_await pushPage(std::move(context), std::move(request));
}

bool hasNamedPage(const QString &name)
{
    return namedPage(name).has_value();
}

} // namespace velmora
