#pragma once

// Recording a voice message: the microphone to an AAC file in a private folder, the time it
// ran, and the input level. VoiceRecorder adds what every recording needs around the
// platform's AudioRecorder.

#include "state/audio_recorder.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

// The per-user private folder of recordings, created owner-only.
QString voiceRecordingFolder();

class VoiceRecorder {
public:
    static constexpr int kMaxSeconds = 60;

    VoiceRecorder(Clock &clock, std::unique_ptr<AudioRecorder> recorder, QString folder);
    ~VoiceRecorder();

    QCoro::Task<bool> start();
    // (path, whole seconds rounded, 0..60), or none.
    QCoro::Task<std::optional<std::pair<QString, int>>> stop();
    QCoro::Task<> cancel();
    qint64 elapsedMs() const;
    // Levels 0..1: -50 dBFS and below is 0, 0 dBFS is 1. None stops them.
    void setLevelHandler(std::function<void(double)> onLevel);
    static double levelOf(double dbfs);

private:
    Clock &m_clock;
    std::unique_ptr<AudioRecorder> m_recorder;
    QString m_folder;
    std::optional<QString> m_path;
    std::optional<qint64> m_startedMs;
    qint64 m_stoppedElapsed = 0;
};

} // namespace velmora
