#pragma once

// The desktop notifications component as the settings pages use it. Until the desktop
// notifications land it is always ready and asking for permission asks nobody.

#include "core/state/providers.h"

#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class Alerts {
public:
    virtual ~Alerts();
    // Whether the notifications component has been initialised.
    virtual bool ready() const { return true; }
    // On the desktop the user is asked nothing: answers whether the component is ready.
    virtual QCoro::Task<bool> requestPermission();
};

extern const Provider<std::shared_ptr<Alerts>> alertsProvider;

} // namespace velmora
