#pragma once

// Choosing an address of the user's address book for another screen (an errand's delivery or
// pick-up address).

#include "data/address.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ViewContext;

// The address book in picking mode over the root navigator: the address tapped there (or one
// added there), none when the user goes back.
QCoro::Task<std::optional<Address>> pickAddress(ViewContext context);

} // namespace velmora
