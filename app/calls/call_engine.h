#pragma once

// GStreamer, libnice and the dozens of libraries they pull in serve calls only: the engine
// behind webrtc_call_media.h lives in a module (velmora_call_engine, next to the app library)
// that its entry points load on their first call, which keeps all of them out of start-up.

#include "calls/webrtc_call_media.h"

#include <QString>

namespace velmora {

// The module's entry points.
struct CallEngineModule {
    QCoro::Task<std::shared_ptr<LocalMedia>> (*openMedia)(MediaEngineOptions options, bool video);
    QCoro::Task<std::shared_ptr<MediaStream>> (*captureScreen)(MediaEngineOptions options, int frameRate,
                                                               std::optional<QString> sourceId);
    std::shared_ptr<PeerConnectionBackend> (*peerConnection)(Json configuration, MediaEngineOptions options);
    ReceivedMedia (*receivedMedia)(const MediaTrack &track);
};

// The name of the function the module exports, returning its CallEngineModule.
inline constexpr char kCallEngineEntry[] = "velmoraCallEngine";

// The loaded module, or null with `error` saying why (loaded once and kept for the process;
// a failure is logged once).
const CallEngineModule *callEngine(QString *error = nullptr);

} // namespace velmora
