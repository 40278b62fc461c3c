#pragma once

// The call controller of the signed-in account and what screens watch of it.

#include "core/state/follow.h"
#include "core/state/providers.h"

#include <QMap>
#include <cstdint>
#include <memory>

namespace velmora {

class CallController;
class CallMedia;
struct CallInfo;
struct CallState;

extern const Provider<std::shared_ptr<CallMedia>> callMediaProvider;
// None without a sync engine or a link.
extern const Provider<std::shared_ptr<CallController>> callControllerProvider;
// The idle state without a controller.
extern const NotifierProvider<Follow<CallState>> callStateProvider;
extern const NotifierProvider<Follow<QMap<std::int64_t, CallInfo>>> conferencesProvider;

// The "停止共享" / "Stop sharing" action of the screen-share notice; nothing without a controller.
void stopSharing(ProviderContainer &container);

} // namespace velmora
