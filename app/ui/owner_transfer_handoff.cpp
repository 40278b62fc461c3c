/*
 * Parks a transfer code in a process-wide map and gives the page only its ticket. Keeping adds an
 * entry and taking removes it, so each ticket yields its code once; the map has no lock, so calls
 * must stay on one thread.
 */
#include "ui/owner_transfer_handoff.h"

#include "core/api/random.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <map>

namespace velmora {

namespace {

std::map<QString, OwnerTransferCode> &keptTransferCodes()
{
    static std::map<QString, OwnerTransferCode> codes;
    return codes;
}

} // namespace

QString keepOwnerTransferCode(OwnerTransferCode code)
{
    const QString ticket = newRequestKey();
    keptTransferCodes()[ticket] = std::move(code);
    return ticket;
}

std::optional<OwnerTransferCode> takeOwnerTransferCode(const QString &ticket)
{
    auto &codes = keptTransferCodes();
    const auto it = codes.find(ticket);
    if (it == codes.end())
        return std::nullopt;
    // Moved out before erase(), which destroys the entry and invalidates the iterator.
    OwnerTransferCode code = std::move(it->second);
    codes.erase(it);
    return code;
}

QCoro::Task<> openOwnerTransferPage(ViewContext context, OwnerTransferCode code)
{
    const QString ticket = keepOwnerTransferCode(std::move(code));
    auto pushing = pushNamedPage(context, QStringLiteral("owner-transfer"), {{QStringLiteral("ticket"), ticket}});
    co_await std::move(pushing);
    // A page that never showed leaves nothing behind.
    takeOwnerTransferCode(ticket);
}

} // namespace velmora
