#pragma once

// The one-time consent before the device's position is read for a community screen.

#include "platform/device_location.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProviderContainer;
class ViewContext;

// Asks for consent (a dialog; a press outside closes it without an answer), then one
// position. None when the user did not agree or the view went; a location failure is thrown.
QCoro::Task<std::optional<CommunityPosition>> locateOnce(ViewContext context, ProviderContainer &container);

} // namespace velmora
