#pragma once

#include "core/json/json.h"
#include "core/state/providers.h"

namespace velmora {

// The sign-in and sign-up indexes: fetched once and kept for the rest of the run.
extern const FutureProvider<Json> loginAccessProvider;
extern const FutureProvider<Json> registerAccessProvider;

} // namespace velmora
