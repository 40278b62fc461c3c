#pragma once

#include "core/json/json.h"
#include "core/state/providers.h"

namespace velmora {

// The service's security policy ("password_policy", "legal"), kept for the run and
// reloaded when the repository is replaced.
extern const FutureProvider<Json> securityPolicyProvider;

} // namespace velmora
