#pragma once

// Applications state of the signed-in account.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ApplicationsRepository;
class LocalApplicationStore;

extern const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider;
// The "bootstrap" answer of the signed-in user (verified, can_create, invitations); dropped
// when nobody watches it, and invalidated after every confirmed application command.
extern const FutureProvider<Json> applicationsBootProvider;
// The local application store over the account's chat store; none without one.
extern const Provider<std::shared_ptr<LocalApplicationStore>> applicationStoreProvider;
// The detail of an application the user does not follow, by public id; fetched again for
// every signed-in user, dropped when nobody watches it.
extern const FutureProviderFamily<Json, QString> unfollowedPublicProvider;
// An application's public record by public id: its entry in the cached directory (a directory
// that says the feature is off fails with "SERVICE_UNAVAILABLE"), else the service's detail.
extern const FutureProviderFamily<Json, QString> applicationPublicProvider;
// The shop status ({open}) of an application by public id, kept per signed-in user.
extern const FutureProviderFamily<Json, QString> applicationShopStatusProvider;

// The community tip wallet of an application ({visible, amount}); none where the platform
// offers no tipping ("API_ENDPOINT_UNAVAILABLE"); other failures are passed on.
QCoro::Task<std::optional<Json>> loadTipWallet(ProviderContainer &container, QString serviceId);

} // namespace velmora
