/*
 * Opens a person's page by pushing the route named "person" with a PersonPageArgs object.
 * openPersonPage fills that object from what the caller knows, and pushPersonPage takes ownership
 * of it.
 */
#include "ui/person_opener.h"

#include "router/app_routes.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

namespace velmora {

QCoro::Task<> pushPersonPage(ViewContext context, PersonPageArgs *args)
{
    const std::optional<PageContent> page = namedPage(QStringLiteral("person"));
    if (!page) {
        // No request will carry the arguments to a navigator, so they are deleted here.
        delete args;
        co_return;
    }
    QVariantMap properties = page->properties;
    properties.insert(QStringLiteral("args"), QVariant::fromValue(static_cast<QObject *>(args)));
    // The arguments travel twice: as the page's args property and as the request's owned object,
    // which ties their lifetime to the page.
    PageRequest request{page->page, properties, args};
    (void)co_await pushPage(std::move(context), std::move(request));
}

QCoro::Task<> openPersonPage(ViewContext context, QString avatar, QString name, qint64 userId,
                             PersonOpenOptions options)
{
    auto *args = new PersonPageArgs;
    args->userId = userId;
    args->name = std::move(name);
    args->avatar = std::move(avatar);
    args->cardMessageId = options.cardMessageId;
    args->group = std::move(options.group);
    args->actions = std::move(options.actions);
    co_await pushPersonPage(std::move(context), args);
}

} // namespace velmora
