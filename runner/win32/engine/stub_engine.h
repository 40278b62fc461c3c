#pragma once

#include "engine/engine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::runner::win32 {

struct StubEngineOptions {
    // Every event of the engine, in order: "registrar <plugin>", "handler <channel> set" and
    // "handler <channel> removed" (the runner's side), "next-frame callback", "redraw", "frame",
    // "fonts reloaded", "controller released".
    std::function<void(const std::string &event)> onEvent;
    // The plugins' turn at the top-level window's messages.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> topLevelHook;
    bool startsEngine = true;
    bool makesView = true;
    // The app side of velmora.exe: it answers "available" by taking the pending link.
    bool standInApp = false;
    // Every channel message, and the link the stand-in app took, on standard output.
    bool trace = false;
};

// The stand-in UI engine of this build: no app library runs. Its view is a plain window that
// shows the product's name, and its messenger links the runner to an app side that tests
// script (appMessenger) or, in velmora.exe, the stand-in app. Messages and replies are
// delivered on later turns of the message loop, as a real engine delivers them.
class StubEngine final : public EngineViewController {
public:
    StubEngine(int width, int height, EngineProject project, StubEngineOptions options = {});
    ~StubEngine() override;

    Engine *engine() override;
    EngineView *view() override;
    void ForceRedraw() override;
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) override;

    // The app's end of the messenger.
    BinaryMessenger *appMessenger();
    const EngineProject &project() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Whether VELMORA_ENGINE_TRACE is "1".
bool engineTraceRequested();

} // namespace velmora::runner::win32
