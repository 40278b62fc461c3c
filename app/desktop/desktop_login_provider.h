#pragma once

// The app's one desktop sign-in controller: over the current service client, revealing the
// main window when a request is shown. Rebuilt (and the old one disposed) with the client.

#include "core/state/providers.h"

#include <memory>

namespace velmora {

class DesktopLoginController;

extern const Provider<std::shared_ptr<DesktopLoginController>> desktopLoginProvider;

} // namespace velmora
