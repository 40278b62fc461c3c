/*
 * Builds the main window's content around an engine view and routes messages between the system,
 * the engine and two method channels. CreateContent makes the controller, registers plugins and
 * opens the channels before it asks for a frame; DestroyContent undoes this and also runs from the
 * destructor. HandleMessage deals with forwarded links and overlay activation first, then offers
 * the message to the engine, then tries the runner's own cases and the base class. EnterCapture
 * and ExitCapture lend the view to an overlay, whose presence changes how activation and resizing
 * are answered.
 */
#include "engine_window.h"

#include "browser_login_channel.h"
#include "capture_overlay.h"
#include "core/sign_in_link.h"
#include "engine/method_channel.h"
#include "media_preview_window.h"
#include "plugins.h"
#include "single_instance.h"
#include "system_calls.h"
#include "window_channel.h"

#include <shobjidl.h>

namespace velmora::runner::win32 {

namespace {

constexpr UINT kScreenshotKey = 0x41; // A

} // namespace

EngineWindow::EngineWindow(const EngineProject &project, EngineFactory engineFactory)
    : m_project(project), m_engineFactory(std::move(engineFactory))
{
}

// The explicit call is needed because a base destructor can no longer dispatch to this class's
// DestroyContent.
EngineWindow::~EngineWindow()
{
    // A window object deleted while its window is open lets go of the content first.
    DestroyContent();
    // The badge icon and taskbar list survive DestroyContent, so they are freed here.
    if (m_badgeIcon)
        DestroyIcon(m_badgeIcon);
    if (m_taskbarList)
        m_taskbarList->Release();
    m_badgeText.clear();
    m_previewWindow.reset();
    m_captureOverlay.reset();
    m_browserLoginChannel.reset();
    m_windowChannel.reset();
    m_controller.reset();
}

void EngineWindow::SetBadge(HICON icon, std::wstring text)
{
    if (m_badgeIcon)
        DestroyIcon(m_badgeIcon);
    m_badgeIcon = icon;
    m_badgeText = std::move(text);
}

bool EngineWindow::CreateContent()
{
    if (!Win32Window::CreateContent())
        return false;
    const RECT frame = GetClientArea();
    m_controller = m_engineFactory
                       ? m_engineFactory(frame.right - frame.left, frame.bottom - frame.top, m_project)
                       : nullptr;
    // A false return may leave a controller behind; DestroyContent releases it.
    if (!m_controller || !m_controller->engine() || !m_controller->view())
        return false;
    Engine &engine = *m_controller->engine();
    RegisterPlugins(engine);

    m_contentWindow = GetHandle();
    // The value 1 is only a non-null marker. DestroyContent removes the property again.
    SetPropW(m_contentWindow, kMainWindowProperty, reinterpret_cast<HANDLE>(1));

    m_browserLoginChannel = std::make_unique<MethodChannel>(engine.messenger(), kBrowserLoginChannelName);
    m_browserLoginChannel->SetMethodCallHandler(
        [](const core::MethodCall &call, std::unique_ptr<MethodResult> result) {
            HandleBrowserLoginCall(call, std::move(result));
        });
    m_windowChannel = std::make_unique<MethodChannel>(engine.messenger(), kWindowChannelName);
    m_windowChannel->SetMethodCallHandler(
        [this](const core::MethodCall &call, std::unique_ptr<MethodResult> result) {
            HandleWindowCall(*this, call, std::move(result));
        });

    SetChildContent(m_controller->view()->GetNativeWindow());

    // A refused registration, for example when another program holds Alt+A, does not stop the
    // window from opening; the result only decides whether to unregister later. MOD_NOREPEAT makes
    // a held key count once.
    m_hotKeyRegistered = systemCalls().registerHotKey(m_contentWindow, kScreenshotHotKeyId,
                                                      MOD_ALT | MOD_NOREPEAT, kScreenshotKey);

    // The callback is set before the redraw is forced, so the frame that follows is the one that
    // shows the window.
    engine.SetNextFrameCallback([this] { Show(); });
    m_controller->ForceRedraw();
    return true;
}

// Can run twice, since the destructor calls it again: each step checks for or tolerates work
// already done.
void EngineWindow::DestroyContent()
{
    if (m_contentWindow)
        RemovePropW(m_contentWindow, kMainWindowProperty);
    m_browserLoginChannel.reset();
    m_previewWindow.reset();
    // The view returns to this window before the engine stops.
    m_captureOverlay.reset();
    if (m_controller)
        m_controller->ForceRedraw();
    // Unregistering needs the same window and id as registering, so it comes before the handle is
    // cleared.
    if (m_hotKeyRegistered) {
        systemCalls().unregisterHotKey(m_contentWindow, kScreenshotHotKeyId);
        m_hotKeyRegistered = false;
    }
    m_contentWindow = nullptr;
    // A channel must not outlive the messenger it was made on: the window channel goes with
    // the engine.
    m_windowChannel.reset();
    m_controller.reset();
}

bool EngineWindow::EnterCapture(const RECT &area)
{
    if (m_captureOverlay || !m_controller || !m_controller->view())
        return false;
    auto overlay = std::make_unique<CaptureOverlay>(GetHandle(), m_controller->view()->GetNativeWindow(), [this] {
        if (m_windowChannel)
            m_windowChannel->InvokeMethod("screenshotCancelled");
    });
    // The overlay becomes a member only once created; on failure the local pointer destroys it and
    // a later call can try again.
    if (!overlay->Create(area))
        return false;
    m_captureOverlay = std::move(overlay);
    return true;
}

void EngineWindow::ExitCapture()
{
    m_captureOverlay.reset();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Answers 1 for an accepted link and 0 for other data; neither reaches the engine.
    if (message == WM_COPYDATA && lparam) {
        const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
        const auto link = core::forwardedLinkOf(data->dwData, data->lpData, data->cbData);
        if (!link)
            return 0;
        // The link is copied, as the sender's data is valid only during this message, and stored
        // before "available" is sent, because that call carries no link itself. Without a channel
        // it simply stays pending.
        core::PendingLoginLink::set(std::string(*link));
        if (m_browserLoginChannel)
            m_browserLoginChannel->InvokeMethod("available");
        return 1;
    }
    // While a capture overlay exists it is what the user returns to.
    if (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE && m_captureOverlay) {
        m_captureOverlay->BringToFront();
        return 0;
    }

    // A value from the engine ends the handling, so the cases below see only what it declined.
    if (m_controller) {
        if (const auto handled = m_controller->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *handled;
    }

    // A registered message is never 0: a failed registration must not stand for WM_NULL.
    if (!m_taskbarButtonMessage)
        m_taskbarButtonMessage = RegisterWindowMessageW(L"TaskbarButtonCreated");
    // The shell sends this whenever it creates the taskbar button, also after Explorer restarts,
    // and a new button has no overlay icon until it is applied again.
    if (m_taskbarButtonMessage && message == m_taskbarButtonMessage && m_badgeIcon) {
        ApplyTaskbarBadge(*this);
        return 0;
    }
    // The zero check keeps a missing activation message from matching WM_NULL.
    if (const UINT activate = ActivationMessage(); activate && message == activate) {
        if (m_captureOverlay) {
            m_captureOverlay->BringToFront();
            return 0;
        }
        // SW_SHOW would leave a minimized window minimized, hence SW_RESTORE.
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(window);
        return 0;
    }
    switch (message) {
    case WM_SIZE:
        // The view stays in the overlay, at the overlay's size.
        if (m_captureOverlay)
            return 0;
        break;
    case WM_FONTCHANGE:
        if (m_controller && m_controller->engine())
            m_controller->engine()->ReloadSystemFonts();
        break;
    case WM_HOTKEY:
        if (wparam == WPARAM(kScreenshotHotKeyId) && m_windowChannel)
            m_windowChannel->InvokeMethod("screenshotHotkey");
        return 0;
    default:
        break;
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace velmora::runner::win32
