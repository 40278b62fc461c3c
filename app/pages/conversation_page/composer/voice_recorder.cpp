/*
 * Runs one recording through the platform recorder: start() names a file and notes the clock, then
 * either stop() hands back the path with its length or cancel() deletes the file. A recording
 * counts as running while m_startedMs is set, and m_path remembers the file until one of the two
 * ends it.
 */
#include "pages/conversation_page/composer/voice_recorder.h"

#include "core/time/clock.h"
#include "data/local/private_files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace velmora {

QString voiceRecordingFolder()
{
    // Recordings are private: never the shared temporary folder.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QStringLiteral("voice"));
    makePrivateFolder(folder);
    return folder;
}

VoiceRecorder::VoiceRecorder(Clock &clock, std::unique_ptr<AudioRecorder> recorder, QString folder)
    : m_clock(clock), m_recorder(std::move(recorder)), m_folder(std::move(folder))
{
}

VoiceRecorder::~VoiceRecorder() = default;

QCoro::Task<bool> VoiceRecorder::start()
{
    if (!co_await m_recorder->hasPermission())
        co_return false;
    if (!QDir(m_folder).exists() && !makePrivateFolder(m_folder))
        throw std::runtime_error("No folder for recordings");
    const QString path = QDir(m_folder).filePath(
        QStringLiteral("voice_%1.m4a")
            .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count()));
    co_await m_recorder->start(path);
    // Path and start time are stored only once the recorder has started, so a start that throws
    // records neither.
    m_path = path;
    m_startedMs = m_clock.nowMs();
    co_return true;
}

qint64 VoiceRecorder::elapsedMs() const
{
    return m_startedMs ? m_clock.nowMs() - *m_startedMs : m_stoppedElapsed;
}

QCoro::Task<std::optional<std::pair<QString, int>>> VoiceRecorder::stop()
{
    // Measured before the wait, so the time the recorder takes to finish the file is not counted.
    const qint64 elapsed = elapsedMs();
    m_stoppedElapsed = elapsed;
    m_startedMs.reset();
    const std::optional<QString> written = co_await m_recorder->stop();
    // The recorder's own path wins; without one, the path given to start() is used.
    const std::optional<QString> path = written ? written : m_path;
    m_path.reset();
    if (!path)
        co_return std::nullopt;
    // Halves round up: 1499 ms gives 1 and 1500 ms gives 2, while 75 s is cut to 60.
    const int seconds = static_cast<int>(std::clamp<long long>(std::llround(double(elapsed) / 1000.0), 0, kMaxSeconds));
    co_return std::pair<QString, int>(*path, seconds);
}

QCoro::Task<> VoiceRecorder::cancel()
{
    m_startedMs.reset();
    const std::optional<QString> path = std::exchange(m_path, std::nullopt);
    co_await m_recorder->cancel();
    // A discarded recording leaves no file behind.
    if (path)
        QFile::remove(*path);
}

void VoiceRecorder::setLevelHandler(std::function<void(double)> onLevel)
{
    if (!onLevel) {
        m_recorder->onAmplitude = nullptr;
        return;
    }
    m_recorder->onAmplitude = [onLevel = std::move(onLevel)](double dbfs) { onLevel(levelOf(dbfs)); };
}

double VoiceRecorder::levelOf(double dbfs)
{
    // NaN would pass through the clamp unchanged, because comparisons with it are false.
    if (std::isnan(dbfs))
        return 0.0;
    return std::clamp((dbfs + 50.0) / 50.0, 0.0, 1.0);
}

} // namespace velmora
