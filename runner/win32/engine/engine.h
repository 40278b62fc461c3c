#pragma once

// What the runner needs of the UI engine's Windows embedding: a view controller made for a
// project at a size, its view's native window, redraws, a next-frame callback, a hook into
// the top-level window's messages, system fonts, plugin registrars and the messenger of the
// engine's method channels. This build hosts a stand-in engine (stub_engine.h); a real
// embedding implements the same interfaces.
#include "core/channel_value.h"
#include "win32_headers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::runner::win32 {

// What an engine runs: the app's assets, the ICU data file, the ahead-of-time compiled app
// library, and its entry point with its arguments.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring aotLibraryPath;
    std::string entrypoint; // empty: the library's default entry point
    std::vector<std::string> entrypointArguments;
};

// The engine's message link: binary messages on named channels, each answered once.
class BinaryMessenger {
public:
    using Reply = std::function<void(const core::ChannelBytes &reply)>;
    using Handler = std::function<void(const core::ChannelBytes &message, Reply reply)>;

    virtual ~BinaryMessenger() = default;
    // Delivers `message` to the other side's handler of `channel` on a later turn of the
    // message loop; `onReply` gets the answer (empty when nobody handles the channel).
    virtual void Send(const std::string &channel, core::ChannelBytes message, Reply onReply = {}) = 0;
    // Installs, or with an empty handler removes, this side's handler of `channel`.
    virtual void SetMessageHandler(const std::string &channel, Handler handler) = 0;
};

class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual BinaryMessenger *messenger() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual BinaryMessenger *messenger() = 0;
    // Called once, after the next frame is drawn.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ReloadSystemFonts() = 0;
    virtual PluginRegistrar *GetRegistrarForPlugin(const std::string &pluginName) = 0;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual HWND GetNativeWindow() = 0;
};

// Owns one engine and its view; releasing it stops the engine.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;
    // Null when the engine or its view could not be made.
    virtual Engine *engine() = 0;
    virtual EngineView *view() = 0;
    virtual void ForceRedraw() = 0;
    // The engine's and its plugins' turn at a message of the top-level window: their result
    // when they handled it.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                            LPARAM lparam) = 0;
};

using EngineFactory =
    std::function<std::unique_ptr<EngineViewController>(int width, int height, const EngineProject &project)>;

// The engine velmora.exe runs.
EngineFactory DefaultEngineFactory();

// After the process's standard streams were reopened (a new console): the engine's own
// output follows them.
void ResyncEngineOutputStreams();

} // namespace velmora::runner::win32
