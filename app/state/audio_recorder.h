#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// The platform's microphone recorder.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // False when the microphone may not be used.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording to `path`: AAC-LC, 96 kbit/s, 44.1 kHz, one channel. Throws when the
    // recording cannot start (no input device among them).
    virtual QCoro::Task<> start(QString path) = 0;
    // The file written, or none.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops and discards the recording.
    virtual QCoro::Task<> cancel() = 0;
    // The input amplitude in dBFS, about every 150 ms while recording.
    std::function<void(double)> onAmplitude;
};

// The machine's recorder (Qt Multimedia, with levels from a parallel audio source); without
// the media module every recording fails to start, with the reason.
std::unique_ptr<AudioRecorder> makeMediaRecorder();

} // namespace velmora
