#pragma once

#include "core/state/providers.h"

#include <memory>

namespace velmora {

class Preferences;

// The loaded preferences store. Start-up supplies it to the container; before that, reading
// it fails.
extern const Provider<std::shared_ptr<Preferences>> preferencesProvider;

} // namespace velmora
