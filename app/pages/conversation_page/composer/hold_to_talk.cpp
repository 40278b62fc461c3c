/*
 * Drives a hold-to-talk recording from press to release. down() starts the recorder
 * asynchronously, move() decides whether a release cancels, and up() or the time limit in tick()
 * leads to finish(), which cancels the recording or stops it and passes the file on. The pressed
 * and recording flags are separate because starting takes time: a release during the start is seen
 * through the pressed flag once the start returns. Work that resumes after a wait checks a
 * QPointer before touching the controller, which may have been deleted meanwhile.
 */
#include "pages/conversation_page/composer/hold_to_talk.h"

#include "core/time/clock.h"
#include "l10n/localized_pick.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/conversation_page/composer/voice_recorder.h"

#include <QFile>

namespace velmora {

namespace {
// Four ticks per second, so the whole seconds shown lag the recording by about a quarter second at
// most while the event loop is responsive.
constexpr std::chrono::milliseconds kTick{250};
} // namespace

// The empty folder makes recorder() use voiceRecordingFolder() when the first press creates the
// recorder.
HoldToTalkController::HoldToTalkController(QObject *parent)
    : HoldToTalkController(
          Clock::system(), [] { return makeMediaRecorder(); }, QString(), parent)
{
}

HoldToTalkController::HoldToTalkController(Clock &clock, RecorderFactory factory, QString folder, QObject *parent)
    : QObject(parent), m_clock(clock), m_factory(std::move(factory)), m_folder(std::move(folder))
{
}

HoldToTalkController::~HoldToTalkController()
{
    // The timer goes first, so no tick arrives while the recorder is being handed away.
    m_ticker.reset();
    if (!m_recorder)
        return;
    m_recorder->setLevelHandler(nullptr);
    // A running recording is discarded; the recorder lives until its cancel has finished.
    auto cancel = [](std::unique_ptr<VoiceRecorder> recorder) -> QCoro::Task<> {
        co_await recorder->cancel();
    }(std::move(m_recorder));
    // Dropping a QCoro task does not stop it. The recorder is a parameter, so the coroutine frame
    // owns it until the cancel returns, after this controller is gone.
    Q_UNUSED(cancel);
}

ComposerState *HoldToTalkController::composer() const
{
    return m_composer;
}

void HoldToTalkController::setComposer(ComposerState *composer)
{
    if (composer == m_composer)
        return;
    m_composer = composer;
    emit composerChanged();
}

void HoldToTalkController::setHandlers(VoiceHandler onVoice, std::function<void()> onRecordStart,
                                       std::function<void(QString)> toast)
{
    m_onVoice = std::move(onVoice);
    m_onRecordStart = std::move(onRecordStart);
    m_toast = std::move(toast);
}

// Created on first use and then kept, so a controller that is never pressed never calls the
// factory.
VoiceRecorder &HoldToTalkController::recorder()
{
    if (!m_recorder)
        m_recorder = std::make_unique<VoiceRecorder>(m_clock, m_factory(),
                                                     m_folder.isEmpty() ? voiceRecordingFolder() : m_folder);
    return *m_recorder;
}

// The handler takes precedence over the composer; with neither set, the text is dropped.
void HoldToTalkController::toast(const QString &text)
{
    if (m_toast)
        m_toast(text);
    else if (m_composer)
        m_composer->showToast(text);
}

QString HoldToTalkController::label() const
{
    return m_recording ? localizedPick("松开 发送", "Release to send") : localizedPick("按住 说话", "Hold to talk");
}

QString HoldToTalkController::timeText() const
{
    const int left = VoiceRecorder::kMaxSeconds - m_seconds;
    // Elapsed time is shown until ten seconds remain, then the text becomes a countdown.
    if (left > 10)
        return QString::number(m_seconds) + QStringLiteral("″");
    return appShowsChinese() ? QString::number(left) + QStringLiteral("″ 后将停止录音")
                             : QStringLiteral("Recording stops in ") + QString::number(left) + QStringLiteral("″");
}

QString HoldToTalkController::hintText() const
{
    return m_cancel ? localizedPick("松开手指，取消发送", "Release to cancel")
                    : localizedPick("手指上滑，取消发送", "Slide up to cancel");
}

void HoldToTalkController::down(double, double y)
{
    auto task = downTask(y);
    Q_UNUSED(task);
}

// Runs one press up to the moment recording is under way. Every exit after a failed start resets
// the pressed flag, otherwise the next press would be ignored by the check at the top.
QCoro::Task<> HoldToTalkController::downTask(double y)
{
    if (m_pressed)
        co_return;
    m_pressed = true;
    m_originY = y;
    emit changed();
    // Announced before the recorder starts, so it also happens for presses whose start then fails
    // or is refused.
    if (m_onRecordStart)
        m_onRecordStart();
    else if (m_composer)
        emit m_composer->recordStarted();
    QPointer<HoldToTalkController> self(this);
    VoiceRecorder &voice = recorder();
    bool started = false;
    try {
        started = co_await voice.start();
    } catch (...) {
        if (self) {
            self->toast(localizedPick("录音失败，请重试", "Recording failed. Try again."));
            self->m_pressed = false;
            emit self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    // A false result is treated as a missing microphone permission, while an exception gets the
    // general failure message above.
    if (!started) {
        m_pressed = false;
        toast(localizedPick("请在系统设置中允许栖木邻里使用麦克风",
                            "Allow Qimu Linli to use the microphone in system settings"));
        emit changed();
        co_return;
    }
    if (!m_pressed) {
        // Released while the recorder started.
        co_await voice.cancel();
        co_return;
    }
    // The per-recording state is reset only here. Moves made during the start were ignored, so the
    // first move from now on decides about cancelling.
    m_recording = true;
    m_cancel = false;
    m_level = 0;
    m_seconds = 0;
    voice.setLevelHandler([self](double level) {
        if (!self)
            return;
        self->m_level = level;
        emit self->changed();
    });
    m_ticker = m_clock.periodic(kTick, [self] {
        if (self)
            self->tick();
    });
    emit changed();
}

void HoldToTalkController::move(double, double y)
{
    if (!m_recording)
        return;
    // Screen y grows downwards, so sliding up gives a positive difference. Pressed at 300, a
    // finger at 228 is exactly 72 away and still sends; at 227 it cancels. Sliding back down turns
    // sending on again.
    const bool cancel = (m_originY - y) > kCancelDistance;
    if (cancel == m_cancel)
        return;
    m_cancel = cancel;
    emit changed();
}

void HoldToTalkController::up()
{
    m_pressed = false;
    emit changed();
    // False when the recorder is still starting, in which case downTask() cancels it, and also
    // when the time limit has already finished the recording.
    if (m_recording) {
        auto task = finish(!m_cancel);
        Q_UNUSED(task);
    }
}

void HoldToTalkController::tick()
{
    if (!m_recorder)
        return;
    const qint64 elapsed = m_recorder->elapsedMs();
    m_seconds = static_cast<int>(elapsed / 1000);
    emit changed();
    // The limit is 59,999 ms, so a tick reading 60,000 finishes the recording and one reading
    // 59,999 does not. The finger may still be down; its later release then finds no recording to
    // finish.
    if (elapsed > kLimitMs) {
        auto task = finish(true);
        Q_UNUSED(task);
    }
}

QCoro::Task<> HoldToTalkController::finish(bool send)
{
    if (!m_recording || !m_recorder)
        co_return;
    // Cleared before the first wait, so a release and a time-limit tick cannot both finish the
    // same recording.
    m_recording = false;
    m_ticker.reset();
    m_recorder->setLevelHandler(nullptr);
    emit changed();
    QPointer<HoldToTalkController> self(this);
    VoiceRecorder *voice = m_recorder.get();
    if (!send) {
        co_await voice->cancel();
        co_return;
    }
    const std::optional<std::pair<QString, int>> result = co_await voice->stop();
    // Without a result there is no file to pass on, so the press ends silently.
    if (!self || !result)
        co_return;
    const auto [path, seconds] = *result;
    if (seconds <= 0) {
        // Too short to send: the recording is not kept.
        QFile::remove(path);
        toast(localizedPick("说话时间太短", "Too short"));
        co_return;
    }
    if (m_onVoice) {
        // The copy lives in this coroutine's frame, so the handler's captures survive if
        // setHandlers() replaces it or the controller is deleted during the wait.
        VoiceHandler handler = m_onVoice;
        co_await handler(path, seconds);
    } else if (m_composer) {
        co_await m_composer->sendVoiceTask(path, seconds);
    } else {
        // Nobody takes the recording, so its file is deleted instead of being left in the folder.
        QFile::remove(path);
    }
}

} // namespace velmora
