/*
 * Supplies the recorder from the media module, or a substitute that reports why the module is
 * missing.
 */
#include "pages/conversation_page/composer/voice_recorder.h"

#include "state/media_module.h"

#include <stdexcept>

namespace velmora {

namespace {

// Without the media module every recording fails to start, with the reason.
class UnavailableRecorder final : public AudioRecorder {
public:
    explicit UnavailableRecorder(QString reason) : m_reason(std::move(reason)) {}
    // Granted, so that a caller checking permission first goes on to start() and meets the real
    // reason.
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> start(QString) override
    {
        throw std::runtime_error(m_reason.toStdString());
        // Makes this function a coroutine, so the exception reaches the caller at co_await.
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    QCoro::Task<> cancel() override { co_return; }

private:
    QString m_reason;
};

} // namespace

std::unique_ptr<AudioRecorder> makeQtAudioRecorder()
{
    QString error;
    // The returned unique_ptr takes ownership of the module's raw pointer.
    if (const MediaModule *module = mediaModule(&error))
        return std::unique_ptr<AudioRecorder>(module->audioRecorder());
    return std::make_unique<UnavailableRecorder>(error);
}

} // namespace velmora
