#pragma once

// Applications state of the signed-in account.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <QString>
#include <memory>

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
// An application's public profile by public id. The followed applications' directory is not
// kept on this client yet, so every profile is the service's detail.
extern const FutureProviderFamily<Json, QString> applicationPublicProvider;

} // namespace velmora
