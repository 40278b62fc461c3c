#pragma once

#include "win32_headers.h"

#include <string>

namespace velmora::runner::win32 {

// The base of the runner's top-level windows: one window class, a DPI-scaled overlapped
// window made from a size in logical units, messages handed to a virtual handler, one child
// (the engine's view) kept filling the client area, the system's light or dark title bar,
// and optionally the end of the message loop when the window is destroyed.
class Win32Window {
public:
    static constexpr const wchar_t *kClassName = L"ENGINE_RUNNER_WIN32_WINDOW";

    Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;
    virtual ~Win32Window();

    // Origin and size in logical units (96 a inch), scaled by the DPI of the monitor nearest
    // the origin. The window stays hidden; false when it cannot be made.
    bool Create(const std::wstring &title, int x, int y, int width, int height);
    // Shows the window; whether it was visible before.
    bool Show();
    void Destroy();

    // Makes `content` this window's child, over the whole client area, with the focus.
    void SetChildContent(HWND content);
    RECT GetClientArea() const;
    HWND GetHandle() const { return m_window; }
    void SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    // The process's count of live window objects.
    static int liveCount();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Called once the native window exists; false fails Create.
    virtual bool CreateContent();
    // Called when the native window goes away (also when the user closed it); may run more
    // than once, so what it releases it releases once.
    virtual void DestroyContent();

    HWND childContent() const { return m_child; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
};

// Follows the user's choice of light or dark applications for the title bar of `window`.
void ApplyTitleBarTheme(HWND window);

} // namespace velmora::runner::win32
