#pragma once

#include "engine/engine.h"
#include "win32_window.h"

#include <memory>
#include <string>

struct ITaskbarList3;

namespace velmora::runner::win32 {

class CaptureOverlay;
class MediaPreviewWindow;
class MethodChannel;

// The main window of the process: it hosts the main engine, registers the native plugins,
// opens the runner's channels velmora/browser_login and velmora/window, owns the screenshot
// hot key, the capture overlay, the media preview window and the taskbar badge, and takes what later starts send: forwarded sign-in links and
// activation requests.
class EngineWindow : public Win32Window {
public:
    static constexpr int kScreenshotHotKeyId = 0x5645;

    explicit EngineWindow(const EngineProject &project, EngineFactory engineFactory = DefaultEngineFactory());
    ~EngineWindow() override;

    const EngineProject &project() const { return m_project; }
    const EngineFactory &engineFactory() const { return m_engineFactory; }
    EngineViewController *controller() const { return m_controller.get(); }
    MethodChannel *windowChannel() const { return m_windowChannel.get(); }
    MethodChannel *browserLoginChannel() const { return m_browserLoginChannel.get(); }
    bool hotKeyRegistered() const { return m_hotKeyRegistered; }

    // The taskbar badge: the overlay icon (owned) and its description.
    HICON badgeIcon() const { return m_badgeIcon; }
    const std::wstring &badgeText() const { return m_badgeText; }
    // Takes `icon` (none removes the overlay), destroying the previous one.
    void SetBadge(HICON icon, std::wstring text);
    // Made on first use of the badge; empty until it could be made.
    ITaskbarList3 *&taskbarList() { return m_taskbarList; }

    // The screenshot overlay over `area` (hidden until presented), with the view moved into
    // it; false when one exists already or it cannot be made. Closing it sends
    // "screenshotCancelled".
    bool EnterCapture(const RECT &area);
    // Gives the view back and removes the overlay, if there is one.
    void ExitCapture();
    CaptureOverlay *captureOverlay() const { return m_captureOverlay.get(); }

    // Made on the first preview request.
    std::unique_ptr<MediaPreviewWindow> &previewWindow() { return m_previewWindow; }

protected:
    bool CreateContent() override;
    void DestroyContent() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    EngineProject m_project;
    EngineFactory m_engineFactory;
    std::unique_ptr<EngineViewController> m_controller;
    std::unique_ptr<MethodChannel> m_windowChannel;
    std::unique_ptr<MethodChannel> m_browserLoginChannel;
    bool m_hotKeyRegistered = false;
    std::unique_ptr<CaptureOverlay> m_captureOverlay;
    std::unique_ptr<MediaPreviewWindow> m_previewWindow;
    // The window that carries the main-window property and the hot key.
    HWND m_contentWindow = nullptr;
    ITaskbarList3 *m_taskbarList = nullptr;
    HICON m_badgeIcon = nullptr;
    std::wstring m_badgeText;
    UINT m_taskbarButtonMessage = 0;
};

} // namespace velmora::runner::win32
