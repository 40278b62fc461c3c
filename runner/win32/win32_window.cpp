/*
 * Ties a native window to a C++ object and manages its size, theme, focus and teardown. Create
 * passes the object's pointer to the system, WindowProcedure stores it with the window on
 * WM_NCCREATE, and later messages go through it to the virtual HandleMessage. Teardown starts
 * either in Destroy or with WM_DESTROY when the user closes the window, and both paths run
 * DestroyContent. A count of live objects decides when the shared window class is unregistered.
 */
#include "win32_window.h"

#include "core/desktop_rules.h"
#include "resource.h"
#include "system_calls.h"

namespace velmora::runner::win32 {

namespace {

constexpr DWORD kImmersiveDarkMode = 20;

// Counts objects, not native windows, so an object whose window was closed still counts. It is a
// plain int: create and destroy window objects on one thread.
int g_liveWindows = 0;

// Whether the window class is registered; lives until the process ends.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar &instance()
    {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    // While the class is registered a further call does nothing, and its `procedure` is ignored.
    void ensureRegistered(WNDPROC procedure)
    {
        if (m_registered)
            return;
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_VELMORA));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = Win32Window::kClassName;
        RegisterClassW(&windowClass);
        m_registered = true;
    }

    // The system refuses this while a window of the class exists, so callers wait for the live
    // count to reach 0. A later ensureRegistered starts afresh.
    void unregister()
    {
        if (!m_registered)
            return;
        UnregisterClassW(Win32Window::kClassName, GetModuleHandleW(nullptr));
        m_registered = false;
    }

private:
    bool m_registered = false;
};

// The non-client area follows the monitor's DPI where the system offers it.
void enableNonClientDpiScaling(HWND window)
{
    // Looked up at run time, so the program still starts on a system whose User32 lacks the
    // function.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using Function = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<Function>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    // Lowered before Destroy, so that the last object's Destroy sees 0 and unregisters the class.
    // Virtual calls from here reach only this class's versions, so a derived class with content
    // calls Destroy in its own destructor.
    --g_liveWindows;
    Destroy();
}

int Win32Window::liveCount()
{
    return g_liveWindows;
}

bool Win32Window::Create(const std::wstring &title, int x, int y, int width, int height)
{
    // A second Create replaces the first window. The class survives this call, because the object
    // itself keeps the count above 0.
    Destroy();
    WindowClassRegistrar::instance().ensureRegistered(WindowProcedure);

    const POINT origin{x, y};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = systemCalls().monitorDpi(monitor);
    // At 144 DPI a width of 1280 logical units becomes 1920 pixels, frame included. The last
    // argument carries the object to WM_NCCREATE, which sets m_window before this call returns.
    HWND window =
        CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, core::scaleLogical(x, dpi),
                        core::scaleLogical(y, dpi), core::scaleLogical(width, dpi),
                        core::scaleLogical(height, dpi), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return CreateContent();
}

bool Win32Window::Show()
{
    return ShowWindow(m_window, SW_SHOWNORMAL);
}

void Win32Window::Destroy()
{
    // Content goes first, while the native window still exists. DestroyWindow then sends
    // WM_DESTROY before it returns, and that handler runs DestroyContent again.
    DestroyContent();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (g_liveWindows == 0)
        WindowClassRegistrar::instance().unregister();
}

void Win32Window::SetChildContent(HWND content)
{
    m_child = content;
    SetParent(content, m_window);
    // Sized by hand here, because WM_SIZE comes only with the next change of the window's size.
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(m_child);
}

RECT Win32Window::GetClientArea() const
{
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

bool Win32Window::CreateContent()
{
    return true;
}

void Win32Window::DestroyContent() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A few messages, such as WM_GETMINMAXINFO, can arrive before this one; no object is stored
    // yet, so they get the default handling below.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set this early because messages sent during creation already reach HandleMessage, which
        // may ask for the client area.
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // The last message: the object may outlive the window, never the other way round.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so a later Destroy does not destroy the window a second time and the
        // object can be given a new one.
        m_window = nullptr;
        DestroyContent();
        if (g_liveWindows == 0)
            WindowClassRegistrar::instance().unregister();
        // Without the flag, closing a window leaves the message loop running for the others.
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // The system suggests a rectangle that suits the new DPI. Taking it changes the size, and
        // the resulting WM_SIZE refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_child) {
            const RECT frame = GetClientArea();
            MoveWindow(m_child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                       TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Only the low word tells the activation state; the high word says whether the window is
        // minimised. Focus goes to the child so that it receives the keyboard input.
        if (LOWORD(wparam) != WA_INACTIVE && m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        // After WM_DESTROY the stored handle is gone; the window still needs its defaults.
        return DefWindowProcW(m_window ? m_window : window, message, wparam, lparam);
    }
}

void ApplyTitleBarTheme(HWND window)
{
    DWORD light = 1;
    DWORD size = sizeof light;
    // If the value is missing or is no DWORD, the title bar is left as it is.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    // The setting says "light" and the attribute says "dark", so it is inverted: 0 turns the dark
    // bar on, 1 turns it off.
    const BOOL dark = light == 0;
    systemCalls().dwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof dark);
}

} // namespace velmora::runner::win32
