#pragma once

#include "core/channel_value.h"
#include "win32_headers.h"

#include <functional>
#include <optional>

namespace velmora::runner::win32 {

// The borderless topmost window that covers the desktop during a screenshot: the main
// engine's view moves into it, and back to the main window when it goes. It stays hidden
// until presented (once the engine drew a frame at its size). Closing it (Alt+F4) only runs
// the on-close action; whoever made it ends the capture.
class CaptureOverlay {
public:
    static constexpr const wchar_t *kClassName = L"VELMORA_SCREENSHOT_OVERLAY";

    CaptureOverlay(HWND owner, HWND view, std::function<void()> onClose);
    CaptureOverlay(const CaptureOverlay &) = delete;
    CaptureOverlay &operator=(const CaptureOverlay &) = delete;
    ~CaptureOverlay();

    // Makes the (hidden) window over `area` and moves the view into it; false, with nothing
    // left behind, when an overlay window exists, the owner or the view has gone, the area is
    // empty, or the window or the move fails.
    bool Create(const RECT &area);
    // Shows the window on top, makes it the foreground window and focuses the view.
    void Present();
    // Present again, only while the window is visible.
    void BringToFront();
    // Fits the view to `parent`'s client area when `parent` is its parent.
    void FitView(HWND parent);
    // Gives the view back to the owner, destroys the window and puts the earlier foreground
    // window in front again.
    void Destroy();

    HWND window() const { return m_window; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND m_owner;
    HWND m_view;
    HWND m_window = nullptr;
    HWND m_previousForeground = nullptr;
    RECT m_area{};
    std::function<void()> m_onClose;
};

// The whole virtual screen as "captureScreen" answers it: {"left", "top", "width", "height",
// "windows", "cursor_x", "cursor_y", "pixels"} (physical pixels; pixels blue, green, red, 255,
// top row first); none when the screen is larger than the pixel cap or any GDI step fails.
std::optional<core::ChannelMap> CaptureVirtualScreen();

// The EnumWindows callback of the capture (`param` is its WindowBoundsWalk): appends each
// capturable window's bounds, clipped to the virtual screen, to the windows list. It always
// goes on.
BOOL CALLBACK CollectWindowBounds(HWND window, LPARAM param);

// Whether a user could mean to frame this window (core::isCapturableWindow over what the
// system says of it).
bool IsCapturableWindow(HWND window);

} // namespace velmora::runner::win32
