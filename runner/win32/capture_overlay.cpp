/*
 * Takes a picture of the whole virtual desktop and runs the topmost popup that carries the view
 * over it. The overlay only borrows the view: Create reparents it into a hidden window, Present
 * shows that window and focuses the view, and Destroy hands the view back to the owner. Present
 * and BringToFront do nothing until Create has succeeded. Window messages find their object
 * through the pointer that Create passes to CreateWindowExW. CaptureVirtualScreen works without an
 * overlay: it reads the screen metrics, collects window bounds and then copies the pixels.
 */
#include "capture_overlay.h"

#include "core/capture_rules.h"
#include "utf8.h"

#include <cstring>
#include <dwmapi.h>
#include <vector>

namespace velmora::runner::win32 {

namespace {

// Characters kept of a class name, not counting the terminator; GetClassNameW cuts a longer name
// to fit.
constexpr int kClassNameChars = 128;

// Travels by address through the LPARAM of EnumWindows: `screen` is set before the walk, and
// `windows` grows in the order the system visits them.
struct WindowBoundsWalk {
    core::ScreenEdges screen;
    core::ChannelList windows;
};

core::ScreenEdges edgesOf(const RECT &rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// The screen's pixels from (left, top), top row first; empty when any step fails.
std::vector<std::uint8_t> copyScreen(int left, int top, int width, int height)
{
    std::vector<std::uint8_t> pixels;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return pixels;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    // A negative height puts row 0 at the top; a positive one would deliver the picture upside
    // down.
    format.bmiHeader.biHeight = -height; // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    // Without a memory DC there is no bitmap either, so each failure falls through to the same
    // clean-up below.
    HBITMAP bitmap = memory ? CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // CAPTUREBLT: layered windows are part of the picture.
        if (BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch drawing calls; the flush finishes the copy before the bits are read
            // directly through the pointer.
            GdiFlush();
            // Rows of 32-bit pixels need no padding, so the size is a plain product: 1920 x 1080
            // gives 8,294,400 bytes.
            const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
            const auto *from = static_cast<const std::uint8_t *>(bits);
            pixels.assign(from, from + size);
            // BI_RGB gives the fourth byte no meaning; bytes 3, 7, 11 and so on become 255, so a
            // reader that takes them as alpha sees opaque pixels.
            for (std::size_t alpha = 3; alpha < size; alpha += 4)
                pixels[alpha] = 255;
        }
        // A bitmap cannot be deleted while it is selected into a DC, so the earlier object goes
        // back in first.
        SelectObject(memory, previous);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

} // namespace

CaptureOverlay::CaptureOverlay(HWND owner, HWND view, std::function<void()> onClose)
    : m_owner(owner), m_view(view), m_onClose(std::move(onClose))
{
}

CaptureOverlay::~CaptureOverlay()
{
    Destroy();
}

bool CaptureOverlay::Create(const RECT &area)
{
    // A second Create while a window exists is refused; it would overwrite the only handle to the
    // first one.
    if (m_window || !IsWindow(m_owner) || !IsWindow(m_view) || area.left >= area.right || area.top >= area.bottom)
        return false;
    m_area = area;
    // Noted before the overlay can take the foreground, so Destroy can go back to it.
    m_previousForeground = GetForegroundWindow();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    windowClass.lpszClassName = kClassName;
    // The class stays registered for the process, so a later overlay finds it there and goes on.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The area's size fits an int: Create's caller checked its far edges.
    m_window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"\u622a\u56fe", WS_POPUP | WS_CLIPCHILDREN,
                               area.left, area.top, area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this);
    if (!m_window)
        return false;
    // SetParent returns the former parent, so whether the move took effect is read back with
    // GetParent.
    SetParent(m_view, m_window);
    if (GetParent(m_view) != m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
        return false;
    }
    // The view gets its full size while still hidden, so a frame of that size can be drawn before
    // Present.
    FitView(m_window);
    return true;
}

void CaptureOverlay::Present()
{
    if (!m_window)
        return;
    SetWindowPos(m_window, HWND_TOPMOST, m_area.left, m_area.top, m_area.right - m_area.left,
                 m_area.bottom - m_area.top, SWP_SHOWWINDOW);
    FitView(m_window);
    // A true result alone does not settle it; the foreground window is read back as well.
    if (!SetForegroundWindow(m_window) || GetForegroundWindow() != m_window) {
        // The system lets the foreground thread hand the foreground on: join its input for a
        // moment.
        HWND foreground = GetForegroundWindow();
        const DWORD ours = GetCurrentThreadId();
        const DWORD theirs = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        if (foreground && theirs && theirs != ours && AttachThreadInput(ours, theirs, TRUE)) {
            BringWindowToTop(m_window);
            SetForegroundWindow(m_window);
            // Detached at once: while joined, both threads share their input state, and one that
            // hangs could hold up the other.
            AttachThreadInput(ours, theirs, FALSE);
        } else {
            BringWindowToTop(m_window);
            SetForegroundWindow(m_window);
        }
    }
    // Keyboard input goes to the focused window, which has to be the child view rather than the
    // popup around it.
    SetFocus(m_view);
}

void CaptureOverlay::BringToFront()
{
    if (m_window && IsWindowVisible(m_window))
        Present();
}

// The parent check makes stray size messages harmless: one that comes before Create moved the
// view, or after Destroy gave it back, changes nothing.
void CaptureOverlay::FitView(HWND parent)
{
    if (!IsWindow(m_view) || GetParent(m_view) != parent)
        return;
    RECT client{};
    GetClientRect(parent, &client);
    SetWindowPos(m_view, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void CaptureOverlay::Destroy()
{
    if (m_window) {
        ShowWindow(m_window, SW_HIDE);
        // The view must leave before DestroyWindow, which destroys child windows along with their
        // parent.
        if (IsWindow(m_view) && IsWindow(m_owner)) {
            SetParent(m_view, m_owner);
            FitView(m_owner);
        }
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Taken out of the member so that a second Destroy, such as the destructor's, does not move
    // the foreground again.
    HWND previous = std::exchange(m_previousForeground, nullptr);
    if (previous && IsWindow(previous) && IsWindowVisible(previous) && !IsIconic(previous)) {
        SetForegroundWindow(previous);
        if (previous == m_owner)
            SetFocus(m_view);
    }
    m_onClose = nullptr;
}

LRESULT CALLBACK CaptureOverlay::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // `lpCreateParams` holds the `this` given by Create. Messages that come before WM_NCCREATE
    // find no pointer and take the default path.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<CaptureOverlay *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (!self || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->HandleMessage(window, message, wparam, lparam);
}

// Works on `window` instead of m_window, because messages already arrive inside CreateWindowExW,
// before m_window is assigned.
LRESULT CaptureOverlay::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SIZE:
    case WM_DPICHANGED:
        FitView(window);
        return 0;
    // The default handling would focus the popup itself, so the focus is passed on to the view
    // here.
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE && GetParent(m_view) == window)
            SetFocus(m_view);
        return 0;
    case WM_CLOSE:
        // Alt+F4 asks the app to end the capture; the window stays until it does.
        if (m_onClose)
            m_onClose();
        return 0;
    case WM_ERASEBKGND:
        return 1; // no flash of background before the view draws
    // Keeps the size between 1 x 1 and the covered area: an area from -1920 to 2560 allows a width
    // of 4480.
    case WM_GETMINMAXINFO: {
        auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
        limits->ptMinTrackSize = POINT{1, 1};
        limits->ptMaxTrackSize = POINT{m_area.right - m_area.left, m_area.bottom - m_area.top};
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool IsCapturableWindow(HWND window)
{
    core::WindowDescriptor descriptor;
    descriptor.visible = IsWindowVisible(window);
    descriptor.minimised = IsIconic(window);
    descriptor.extendedStyle = std::uint32_t(GetWindowLongW(window, GWL_EXSTYLE));
    // A window can count as visible and still be cloaked by the system, for example on another
    // virtual desktop, so this is asked separately.
    DWORD cloaked = 0;
    if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)))
        descriptor.cloaked = cloaked;
    wchar_t name[kClassNameChars + 1] = {};
    if (GetClassNameW(window, name, kClassNameChars + 1) > 0)
        descriptor.className = WideToUtf8(name);
    return core::isCapturableWindow(descriptor);
}

BOOL CALLBACK CollectWindowBounds(HWND window, LPARAM param)
{
    auto *walk = reinterpret_cast<WindowBoundsWalk *>(param);
    if (!IsCapturableWindow(window))
        return TRUE;
    RECT bounds{};
    // The extended frame bounds leave out the invisible resize borders that GetWindowRect
    // includes; the latter serves only when DWM gives no answer.
    if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof bounds)) &&
        !GetWindowRect(window, &bounds))
        return TRUE;
    if (const auto clipped = core::windowRectInCapture(edgesOf(bounds), walk->screen)) {
        walk->windows.emplace_back(core::ChannelMap{{"left", clipped->left},
                                                    {"top", clipped->top},
                                                    {"width", clipped->width},
                                                    {"height", clipped->height}});
    }
    return TRUE;
}

std::optional<core::ChannelMap> CaptureVirtualScreen()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // Checked before anything is allocated or copied for the picture.
    if (!core::captureAreaOk(width, height))
        return std::nullopt;
    WindowBoundsWalk walk;
    // The far edges are added in 64 bits, so origin plus size cannot overflow.
    walk.screen = {left, top, std::int64_t(left) + width, std::int64_t(top) + height};
    EnumWindows(CollectWindowBounds, reinterpret_cast<LPARAM>(&walk));
    std::vector<std::uint8_t> pixels = copyScreen(left, top, width, height);
    if (pixels.empty())
        return std::nullopt;
    // The cursor is given relative to the picture: with a left edge of -1920, a cursor at x = 100
    // becomes 2020.
    return core::ChannelMap{{"left", std::int32_t(left)},
                            {"top", std::int32_t(top)},
                            {"width", std::int32_t(width)},
                            {"height", std::int32_t(height)},
                            {"windows", std::move(walk.windows)},
                            {"cursor_x", std::int32_t(cursor.x - left)},
                            {"cursor_y", std::int32_t(cursor.y - top)},
                            {"pixels", core::ChannelBytes(std::move(pixels))}};
}

} // namespace velmora::runner::win32
