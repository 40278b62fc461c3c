#pragma once

#include "core/channel_value.h"
#include "engine/engine.h"
#include "win32_window.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora::runner::win32 {

class MethodChannel;
class MethodResult;

inline constexpr const char *kPreviewEntrypoint = "mediaPreviewMain";

// The window that shows a conversation's pictures and videos beside the main window, with an
// engine of its own started at the app's preview entry point and its own velmora/window
// channel. A selection waits until that engine said "ready"; only the newest one is sent. The
// object outlives the window the user closes: the next ShowMedia makes a new window and engine.
class MediaPreviewWindow : public Win32Window {
public:
    MediaPreviewWindow(const EngineProject &project, EngineFactory engineFactory);
    ~MediaPreviewWindow() override;

    // Shows `selection` under `title`: in the open window (restored when minimised, brought to
    // the front), or in a new one placed beside `mainWindow`. False when the window or its
    // engine cannot be made.
    bool ShowMedia(HWND mainWindow, const std::wstring &title, const core::ChannelValue &selection);
    // Sends the pending selection with "show" once the engine is ready.
    void SendPendingMedia();

    bool ready() const { return m_ready; }
    void SetReady() { m_ready = true; }
    const EngineProject &project() const { return m_project; }
    EngineViewController *controller() const { return m_controller.get(); }

protected:
    bool CreateContent() override;
    void DestroyContent() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    EngineProject m_project;
    EngineFactory m_engineFactory;
    std::unique_ptr<EngineViewController> m_controller;
    std::unique_ptr<MethodChannel> m_windowChannel;
    std::optional<core::ChannelValue> m_pending;
    bool m_ready = false;
};

// The runner's end of the preview engine's velmora/window: "ready", "setClipboardImage" (the
// preview window owning the clipboard) and "close" (answered, then the window closes).
void HandlePreviewCall(MediaPreviewWindow &window, const core::MethodCall &call,
                       std::unique_ptr<MethodResult> result);

} // namespace velmora::runner::win32
