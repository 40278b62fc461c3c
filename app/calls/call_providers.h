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
struct MediaEngineOptions;

// The devices (or test sources) that calls open, and the media engine's connections.
extern const Provider<MediaEngineOptions> callMediaOptionsProvider;
extern const Provider<std::shared_ptr<CallMedia>> callMediaProvider;
// None without a sync engine or a link.
extern const Provider<std::shared_ptr<CallController>> callControllerProvider;
// The idle state without a controller.
extern const NotifierProvider<Follow<CallState>> callStateProvider;
extern const NotifierProvider<Follow<QMap<std::int64_t, CallInfo>>> conferencesProvider;

// Test sources in place of the camera, microphone and screen, no sound out and ICE on
// 127.0.0.1 only, for every later container (the runner's --test-media: a machine without
// devices, a headless second client).
void useTestCallMedia();
MediaEngineOptions testCallMedia();

// The "停止共享" / "Stop sharing" action of the screen-share notice; nothing without a controller.
void stopSharing(ProviderContainer &container);

} // namespace velmora
