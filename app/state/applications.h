#pragma once

// Applications state of the signed-in account.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <QString>
#include <memory>

namespace velmora {

class ApplicationsRepository;

extern const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider;
// The detail of an application the user does not follow, by public id; fetched again for
// every signed-in user, dropped when nobody watches it.
extern const FutureProviderFamily<Json, QString> unfollowedPublicProvider;

} // namespace velmora
