#include "calls/call_engine.h"

#include "calls/calls_logging.h"
#include "state/media_module.h"

#include <stdexcept>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#include <sys/auxv.h>
#endif

namespace velmora {

namespace {

struct LoadedCallEngine {
    const CallEngineModule *module = nullptr;
    QString error;
};

// The module links the app library. A program holding its own copy of the calls (one linked
// against the areas' static libraries) would get a second copy of the whole app with it,
// whose QML modules Qt refuses to register again and stops the process.
bool callsInTheProgramItself()
{
#if defined(Q_OS_LINUX)
    Dl_info own{};
    Dl_info program{};
    const auto headers = reinterpret_cast<const void *>(getauxval(AT_PHDR));
    return headers && dladdr(reinterpret_cast<const void *>(&callEngine), &own) && dladdr(headers, &program) &&
           own.dli_fbase == program.dli_fbase;
#else
    return false;
#endif
}

LoadedCallEngine loadCallEngine()
{
    LoadedCallEngine loaded;
    if (callsInTheProgramItself())
        loaded.error = QStringLiteral("this program holds the calls itself, not through the app library");
    else
        loaded.module = static_cast<const CallEngineModule *>(
            loadModule(QStringLiteral("velmora_call_engine"), kCallEngineEntry, &loaded.error));
    if (!loaded.module)
        qCWarning(lcCalls).noquote() << "The call engine cannot be loaded: " + loaded.error;
    return loaded;
}

// What a missing GStreamer plugin gives today, so that a call ends the same way.
const CallEngineModule &requireCallEngine()
{
    QString error;
    if (const CallEngineModule *engine = callEngine(&error))
        return *engine;
    throw std::runtime_error("NotFoundError: the call engine cannot be loaded: " + error.toStdString());
}

} // namespace

const CallEngineModule *callEngine(QString *error)
{
    static const LoadedCallEngine loaded = loadCallEngine();
    if (error)
        *error = loaded.error;
    return loaded.module;
}

WebRtcCallMedia::WebRtcCallMedia(MediaEngineOptions options) : m_options(std::move(options)) {}

QCoro::Task<std::shared_ptr<LocalMedia>> WebRtcCallMedia::open(bool video)
{
    const CallEngineModule *engine = callEngine();
    if (!engine)
        throw MediaUnavailable(QStringLiteral("missing")); // as when the engine's plugins are missing
    MediaEngineOptions options = m_options;
    co_return co_await engine->openMedia(std::move(options), video);
}

QCoro::Task<std::shared_ptr<MediaStream>> WebRtcCallMedia::captureScreen(int frameRate, std::optional<QString> sourceId)
{
    const CallEngineModule &engine = requireCallEngine();
    MediaEngineOptions options = m_options;
    co_return co_await engine.captureScreen(std::move(options), frameRate, std::move(sourceId));
}

QCoro::Task<> WebRtcCallMedia::setSpeaker(bool)
{
    co_return;
}

PeerConnectionFactory gstPeerConnections(MediaEngineOptions options)
{
    // The engine is loaded by the first connection, not by the factory: providers make
    // factories long before anyone calls.
    return [options](Json configuration) -> std::shared_ptr<PeerConnectionBackend> {
        return requireCallEngine().peerConnection(std::move(configuration), options);
    };
}

ReceivedMedia receivedMedia(const MediaTrack &track)
{
    // Only the engine makes tracks that receive; without it there are none.
    const CallEngineModule *engine = callEngine();
    return engine ? engine->receivedMedia(track) : ReceivedMedia{};
}

} // namespace velmora
