/*
 * Keeps one preview window with an engine of its own and hands that engine the newest media
 * selection over a method channel. ShowMedia stores the selection and tries to send it; the
 * "ready" call tries again, so the two may come in either order. Closing the window drops the
 * channel, the engine and the ready flag, and the next ShowMedia builds them anew.
 */
#include "media_preview_window.h"

#include "clipboard.h"
#include "core/desktop_rules.h"
#include "engine/method_channel.h"
#include "system_calls.h"
#include "window_channel.h"

namespace velmora::runner::win32 {

namespace {

// The preview engine's plugins, in the order they are registered.
constexpr const char *kPreviewPlugins[] = {"VideoPlaybackPlugin", "SharingPlugin"};

// Turns edges into origin and size: left 100, top 50, right 900, bottom 650 become 100, 50, 800,
// 600.
core::WindowRect rectOf(const RECT &rect)
{
    return core::WindowRect{rect.left, rect.top, long(rect.right) - rect.left, long(rect.bottom) - rect.top};
}

} // namespace

MediaPreviewWindow::MediaPreviewWindow(const EngineProject &project, EngineFactory engineFactory)
    : m_project(project), m_engineFactory(std::move(engineFactory))
{
}

MediaPreviewWindow::~MediaPreviewWindow()
{
    // Called here and not left to the base destructor, where the virtual call would no longer
    // reach this class's DestroyContent.
    Destroy();
    m_pending.reset();
    m_windowChannel.reset();
    m_controller.reset();
}

bool MediaPreviewWindow::ShowMedia(HWND mainWindow, const std::wstring &title, const core::ChannelValue &selection)
{
    if (HWND window = GetHandle()) {
        SetWindowTextW(window, title.c_str());
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
    } else {
        // The final place depends on the main window's monitor and its DPI, so the window is made
        // at the origin first and moved while still hidden. If a query below fails, it stays where
        // Create put it.
        if (!Create(title, 0, 0, core::kPreviewWidth, core::kPreviewHeight))
            return false;
        HMONITOR monitor = MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        RECT main{};
        if (systemCalls().monitorInfo(monitor, &info) && GetWindowRect(mainWindow, &main)) {
            const core::WindowRect placed =
                core::previewPlacement(rectOf(main), rectOf(info.rcWork), systemCalls().monitorDpi(monitor));
            SetWindowPos(GetHandle(), nullptr, int(placed.left), int(placed.top), int(placed.width),
                         int(placed.height), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // An open, ready engine gets this at once; for a new one m_ready is still false, so the
    // selection waits for "ready".
    m_pending = selection;
    SendPendingMedia();
    // A new window shows itself with its engine's first frame.
    if (IsWindowVisible(GetHandle()))
        SetForegroundWindow(GetHandle());
    return true;
}

void MediaPreviewWindow::SendPendingMedia()
{
    if (!m_ready || !m_pending || !m_windowChannel)
        return;
    // Taken out and cleared before the call, so a later attempt finds nothing and does not send
    // the same selection twice.
    core::ChannelValue selection = std::move(*m_pending);
    m_pending.reset();
    m_windowChannel->InvokeMethod("show", std::move(selection));
}

bool MediaPreviewWindow::CreateContent()
{
    if (!Win32Window::CreateContent())
        return false;
    m_project.entrypoint = kPreviewEntrypoint;
    const RECT frame = GetClientArea();
    m_controller = m_engineFactory
                       ? m_engineFactory(frame.right - frame.left, frame.bottom - frame.top, m_project)
                       : nullptr;
    if (!m_controller || !m_controller->engine() || !m_controller->view())
        return false;
    Engine &engine = *m_controller->engine();
    for (const char *plugin : kPreviewPlugins)
        engine.GetRegistrarForPlugin(plugin);
    m_windowChannel = std::make_unique<MethodChannel>(engine.messenger(), kWindowChannelName);
    // The handler holds a bare pointer to this object, which works because the object owns the
    // channel and releases it first.
    m_windowChannel->SetMethodCallHandler([this](const core::MethodCall &call, std::unique_ptr<MethodResult> result) {
        HandlePreviewCall(*this, call, std::move(result));
    });
    SetChildContent(m_controller->view()->GetNativeWindow());
    // Set before the redraw is requested, so a frame that it brings finds the callback in place.
    engine.SetNextFrameCallback([this] { Show(); });
    m_controller->ForceRedraw();
    return true;
}

void MediaPreviewWindow::DestroyContent()
{
    // The next engine has to say "ready" itself before anything is sent to it.
    m_ready = false;
    m_pending.reset();
    // The channel goes before the engine whose messenger it uses.
    m_windowChannel.reset();
    m_controller.reset();
}

LRESULT MediaPreviewWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_CLOSE bypasses the engine and reaches the base handler, whose default destroys the
    // window. For other messages a value from the engine ends the handling.
    if (message != WM_CLOSE && m_controller) {
        if (const auto handled = m_controller->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *handled;
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HandlePreviewCall(MediaPreviewWindow &window, const core::MethodCall &call, std::unique_ptr<MethodResult> result)
{
    if (call.method == "ready") {
        // The flag must be set before SendPendingMedia, which returns without sending while it is
        // false.
        window.SetReady();
        result->Success();
        window.SendPendingMedia();
        return;
    }
    if (call.method == "setClipboardImage") {
        result->Success(WriteClipboardImage(window.GetHandle(), call.arguments));
        return;
    }
    if (call.method == "close") {
        result->Success();
        // Posted, not sent: this handler returns before the window, and with it the channel that
        // is running the handler, is torn down.
        PostMessageW(window.GetHandle(), WM_CLOSE, 0, 0);
        return;
    }
    result->NotImplemented();
}

} // namespace velmora::runner::win32
