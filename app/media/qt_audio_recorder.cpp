// The platform recorder over Qt Multimedia. Qt 6.4 has no permission API and no control of
// gain, echo cancellation or noise suppression: the backend's defaults apply, and a
// machine without an input device fails to start.

#include "media/media_classes.h"
#include "state/audio_recorder.h"

#include <QAudioInput>
#include <QAudioSource>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace velmora {

namespace {

// Time between two level reports, about seven a second.
constexpr std::chrono::milliseconds kLevelInterval{150};
// Upper limit for waiting on the recorder to change state, both when starting and when stopping.
constexpr std::chrono::milliseconds kStateWait{3000};

// Records to a file with QMediaRecorder while a separate QAudioSource on the same device supplies
// samples for the level display. The recorder does not expose its samples here, so the two run
// side by side: levels begin once recording is confirmed and end before the recorder is stopped.
class QtAudioRecorder final : public AudioRecorder {
public:
    QtAudioRecorder()
    {
        m_session.setRecorder(&m_recorder);
        m_levelTimer.setInterval(kLevelInterval);
        QObject::connect(&m_levelTimer, &QTimer::timeout, [this] { reportLevel(); });
    }
    ~QtAudioRecorder() override
    {
        // Stops the timer and the level source first, so no amplitude callback comes during
        // teardown.
        stopLevels();
        m_recorder.stop();
    }

    QCoro::Task<bool> hasPermission() override { co_return true; }

    QCoro::Task<> start(QString path) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw std::runtime_error("No audio input device");
        m_input = std::make_unique<QAudioInput>(device);
        m_session.setAudioInput(m_input.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder.setAudioBitRate(96000);
        m_recorder.setAudioSampleRate(44100);
        m_recorder.setAudioChannelCount(1);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_path = path;
        // Cleared before recording so that a message from an earlier attempt is not taken for a
        // failure of this one.
        m_failed.clear();
        QObject::connect(&m_recorder, &QMediaRecorder::errorOccurred, &m_recorder,
                         [this](QMediaRecorder::Error, const QString &text) { m_failed = text; }, Qt::UniqueConnection);
        m_recorder.record();
        // The state may change at once or later. The wait is skipped if recording already runs or
        // an error has arrived, and ends at the first state change or after three seconds.
        if (m_recorder.recorderState() != QMediaRecorder::RecordingState && m_failed.isEmpty())
            co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged, kStateWait);
        // The state is checked again because the wait may have timed out. A failed start removes
        // whatever was written to the path, then throws the recorder's own message if there is
        // one.
        if (m_recorder.recorderState() != QMediaRecorder::RecordingState) {
            m_recorder.stop();
            QFile::remove(path);
            throw std::runtime_error(m_failed.isEmpty() ? "Recording did not start" : m_failed.toStdString());
        }
        startLevels(device);
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        stopLevels();
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState) {
            m_recorder.stop();
            // Stopping can finish later, while the file is still being completed, so the path is
            // not handed out before the state changes or the wait runs out.
            if (m_recorder.recorderState() != QMediaRecorder::StoppedState)
                co_await qCoro(&m_recorder, &QMediaRecorder::recorderStateChanged, kStateWait);
        }
        // The recorder may write to a location other than the one requested, so its own answer
        // comes first and the requested path is the fallback.
        const QUrl actual = m_recorder.actualLocation();
        const QString path = actual.isLocalFile() ? actual.toLocalFile() : m_path;
        // Covers a stop() without any start(), where the path is empty, as well as a recording
        // that left no file.
        if (path.isEmpty() || !QFile::exists(path))
            co_return std::nullopt;
        co_return path;
    }

    QCoro::Task<> cancel() override
    {
        // Goes through stop() so that the recorder has let go of the file before it is deleted.
        const std::optional<QString> path = co_await stop();
        if (path)
            QFile::remove(*path);
    }

private:
    void startLevels(const QAudioDevice &device)
    {
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // The device may not offer 16-bit mono at 44100 Hz; its preferred format is then used,
        // which is why reportLevel() handles several sample types.
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        m_source = std::make_unique<QAudioSource>(device, format);
        // The returned device belongs to m_source and must not be used after the source is gone.
        m_levelDevice = m_source->start();
        m_levelTimer.start();
    }

    void stopLevels()
    {
        m_levelTimer.stop();
        if (m_source)
            m_source->stop();
        m_source.reset();
        // Cleared along with the source that owned it; reportLevel() tests both pointers.
        m_levelDevice = nullptr;
    }

    void reportLevel()
    {
        if (!m_levelDevice || !m_source)
            return;
        const QAudioFormat format = m_source->format();
        // Takes everything captured since the last tick, so each report covers only its own
        // interval.
        const QByteArray data = m_levelDevice->readAll();
        double peak = 0;
        if (format.sampleFormat() == QAudioFormat::Int16) {
            const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
            // Dividing by 32768 maps the lowest 16-bit value, -32768, to exactly 1.0. Widening to
            // double before abs() avoids overflow on that value.
            for (qsizetype i = 0; i < data.size() / 2; ++i)
                peak = std::max(peak, std::abs(double(samples[i])) / 32768.0);
        } else if (format.sampleFormat() == QAudioFormat::Float) {
            const auto *samples = reinterpret_cast<const float *>(data.constData());
            // Float samples are already on the scale where 1.0 is full level, so they need no
            // division.
            for (qsizetype i = 0; i < data.size() / 4; ++i)
                peak = std::max(peak, std::abs(double(samples[i])));
        } else if (format.sampleFormat() == QAudioFormat::Int32) {
            const auto *samples = reinterpret_cast<const qint32 *>(data.constData());
            for (qsizetype i = 0; i < data.size() / 4; ++i)
                peak = std::max(peak, std::abs(double(samples[i])) / 2147483648.0);
        }
        // Full scale is 0 dB and quieter sounds are negative: a peak sample of 16384 gives 0.5 and
        // about -6 dB. The logarithm of zero is minus infinity, so silence or an empty read
        // reports -160 instead.
        const double dbfs = peak > 0 ? 20.0 * std::log10(peak) : -160.0;
        if (onAmplitude)
            onAmplitude(dbfs);
    }

    QMediaCaptureSession m_session;
    QMediaRecorder m_recorder;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_levelDevice = nullptr;
    QTimer m_levelTimer;
    QString m_path;
    QString m_failed;
};

} // namespace

AudioRecorder *newQtAudioRecorder()
{
    return new QtAudioRecorder;
}

} // namespace velmora
