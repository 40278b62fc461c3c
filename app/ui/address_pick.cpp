/*
 * Opens the address book page in picking mode and turns its untyped result into an optional
 * address.
 */
#include "ui/address_pick.h"

#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QVariantMap>

namespace velmora {

QCoro::Task<std::optional<Address>> pickAddress(ViewContext context)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("pick"), true);
    const std::optional<QVariant> chosen =
        co_await pushNamedPage(std::move(context), QStringLiteral("addresses"), std::move(properties));
    // Going back yields no value; a result of another type counts as none too.
    if (!chosen || !chosen->canConvert<Address>())
        co_return std::nullopt;
    co_return chosen->value<Address>();
}

} // namespace velmora
