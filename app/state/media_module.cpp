#include "state/media_module.h"

#include "state/audio_player.h"
#include "state/audio_recorder.h"
#include "state/code_camera.h"
#include "state/video_playback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace velmora {

namespace {

// The outcome of one load: error stays empty when module is set, because loadModule writes it only
// on failure.
struct LoadedMediaModule {
    const MediaModule *module = nullptr;
    QString error;
};

LoadedMediaModule loadMediaModule()
{
    LoadedMediaModule loaded;
    loaded.module = static_cast<const MediaModule *>(
        loadModule(QStringLiteral("velmora_media"), kMediaModuleEntry, &loaded.error));
    if (!loaded.module)
        loaded.error = QStringLiteral("Audio is unavailable: ") + loaded.error;
    return loaded;
}

class UnavailablePlayer final : public AudioPlayer {
public:
    explicit UnavailablePlayer(QString reason) : m_reason(std::move(reason)) {}
    QCoro::Task<> play(QString) override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches whoever awaits it instead of being thrown at the call.
        throw std::runtime_error(m_reason.toStdString());
        co_return;
    }
    void stop() override {}
    void setVolume(double) override {}
    void setRate(double) override {}
    // Nothing is ever added to the controller, so a listener gets a valid stream without
    // completions.
    Stream<bool> completions() const override { return m_completions.stream(); }

private:
    QString m_reason;
    StreamController<bool> m_completions;
};

class UnavailableRecorder final : public AudioRecorder {
public:
    explicit UnavailableRecorder(QString reason) : m_reason(std::move(reason)) {}
    // True lets the caller go on to start, whose exception carries the real reason; false would
    // read as a refused permission.
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> start(QString) override
    {
        throw std::runtime_error(m_reason.toStdString());
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    QCoro::Task<> cancel() override { co_return; }

private:
    QString m_reason;
};

class UnavailableVideo final : public VideoPlayback {
public:
    explicit UnavailableVideo(QString reason) : m_reason(std::move(reason)) {}
    void open(const QString &) override
    {
        // Set before the callback, so a listener that calls status() from it already sees the
        // reason.
        m_status.error = m_reason;
        if (changed)
            changed();
    }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    void setLooping(bool) override {}
    Status status() const override { return m_status; }
    QImage frame() const override { return {}; }

private:
    QString m_reason;
    Status m_status;
};

} // namespace

// Beside the library holding this code (the app library, or the program it is linked into),
// beside the program, then the build's output folder.
const void *loadModule(const QString &name, const char *entry, QString *error)
{
    QStringList folders;
#if defined(Q_OS_UNIX)
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&loadModule), &info) && info.dli_fname)
        folders << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    // applicationDirPath needs an application object; without one this place is left out.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << mediaModuleBuildFolder();
    // The first of equal folders is kept, so the search order holds and a shared folder is tried,
    // and reported, once.
    folders.removeDuplicates();
    QStringList errors;
    for (const QString &folder : folders) {
        // The name has no prefix or suffix: QLibrary tries the platform's own. Its destructor does
        // not unload the library, so the pointer returned below stays valid after this object is
        // gone.
        QLibrary library(QDir(folder).filePath(name));
        if (!library.load()) {
            errors << library.errorString();
            continue;
        }
        using Entry = const void *(*)();
        const auto resolved = reinterpret_cast<Entry>(library.resolve(entry));
        // A missing function and one that returns null are treated alike: the failure is noted and
        // the next folder is tried.
        if (const void *module = resolved ? resolved() : nullptr)
            return module;
        errors << library.fileName() + QStringLiteral(": no ") + QString::fromLatin1(entry);
    }
    if (error)
        *error = errors.join(QStringLiteral("; "));
    return nullptr;
}

const MediaModule *mediaModule(QString *error)
{
    // Initialised once, even with several threads calling. A failure is kept as well, so a module
    // that appears later is not picked up until the program restarts.
    static const LoadedMediaModule loaded = loadMediaModule();
    if (error)
        *error = loaded.error;
    return loaded.module;
}

// make names a field of MediaModule that is itself a function pointer: with
// &MediaModule::mediaPlayer, the call below reads that field from the module and runs it.
std::unique_ptr<AudioPlayer> loadAudioPlayer(AudioPlayer *(*MediaModule::*make)())
{
    QString error;
    if (const MediaModule *module = mediaModule(&error))
        return std::unique_ptr<AudioPlayer>((module->*make)());
    return std::make_unique<UnavailablePlayer>(error);
}

std::unique_ptr<AudioPlayer> makeMediaPlayer()
{
    return loadAudioPlayer(&MediaModule::mediaPlayer);
}

std::unique_ptr<AudioRecorder> makeMediaRecorder()
{
    QString error;
    if (const MediaModule *module = mediaModule(&error))
        return std::unique_ptr<AudioRecorder>(module->audioRecorder());
    return std::make_unique<UnavailableRecorder>(error);
}

namespace {

// A camera that never runs: failure() gives None until start() is called and Other from then on,
// and stop() does not reset it.
class UnavailableCamera final : public CodeCamera {
public:
    void start() override
    {
        m_failed = true;
        if (changed)
            changed();
    }
    void stop() override {}
    bool running() const override { return false; }
    Failure failure() const override { return m_failed ? Failure::Other : Failure::None; }
    bool torchAvailable() const override { return false; }
    bool torchOn() const override { return false; }
    void setTorch(bool) override {}
    QImage frame() const override { return {}; }

private:
    bool m_failed = false;
};

} // namespace

std::unique_ptr<CodeCamera> makeCodeCamera()
{
    const MediaModule *module = mediaModule();
    // A loaded module may still leave this entry null, so both are tested before the call.
    if (module && module->codeCamera)
        return std::unique_ptr<CodeCamera>(module->codeCamera());
    return std::make_unique<UnavailableCamera>();
}

std::unique_ptr<VideoPlayback> makeVideoPlayback()
{
    QString error;
    const MediaModule *module = mediaModule(&error);
    if (module && module->videoPlayback)
        return std::unique_ptr<VideoPlayback>(module->videoPlayback());
    // The error is empty when the module loaded but has no video entry; only then is the general
    // text used, otherwise the load's own reason is shown.
    return std::make_unique<UnavailableVideo>(error.isEmpty() ? QStringLiteral("Video is unavailable") : error);
}

} // namespace velmora
