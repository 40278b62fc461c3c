#pragma once

#include "engine/engine.h"

#include <array>
#include <string_view>

namespace velmora::runner::win32 {

// The native plugin libraries of the main engine, in the order they are registered: audio
// playback, connectivity, file drop, secure storage, peer connections, geolocation, the
// media-server client, local authentication, audio recording, screen enumeration, sharing,
// URL launching, video playback and window management.
inline constexpr std::array<std::string_view, 14> kMainEnginePlugins = {
    "AudioPlaybackPlugin",  "ConnectivityPlugin",      "FileDropPlugin",          "SecureStoragePlugin",
    "PeerConnectionPlugin", "GeolocationPlugin",       "MediaServerClientPlugin", "LocalAuthenticationPlugin",
    "AudioRecordingPlugin", "ScreenEnumerationPlugin", "SharingPlugin",           "UrlLauncherPlugin",
    "VideoPlaybackPlugin",  "WindowManagerPlugin",
};

// Registers each plugin through the engine's registrar for that plugin's name. This build has
// no native plugin libraries: each registrar is asked for, and nothing more is attached.
void RegisterPlugins(Engine &engine);

} // namespace velmora::runner::win32
