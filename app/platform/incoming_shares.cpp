/*
 * Default request sources that complete at once with no result; each provider creates a shared
 * object of its kind, and subclasses can override the virtual methods to deliver real requests.
 */
#include "platform/incoming_shares.h"

namespace velmora {

QCoro::Task<std::optional<QVariantMap>> PendingRequests::take()
{
    co_return std::nullopt;
}

QCoro::Task<> ExternalAuthorizations::answerError(QVariantMap, QString)
{
    co_return;
}

const Provider<std::shared_ptr<IncomingShares>> incomingSharesProvider{
    "incomingSharesProvider", [](Ref &) { return std::make_shared<IncomingShares>(); }};
const Provider<std::shared_ptr<ExternalAuthorizations>> externalAuthorizationsProvider{
    "externalAuthorizationsProvider", [](Ref &) { return std::make_shared<ExternalAuthorizations>(); }};

} // namespace velmora
