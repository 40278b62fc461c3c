#pragma once

// The applications service as the chat screens reach it.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <memory>

namespace velmora {

class ApplicationsRepository;

extern const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider;
// An application's public profile by public id (the service's "detail").
extern const FutureProviderFamily<Json, QString> applicationPublicProvider;

} // namespace velmora
