/*
 * Builds a table of callable entries around Windows functions and keeps one instance of it for the
 * process. real() fills the table, and systemCalls() returns a reference to the same object each
 * time, so an entry replaced through it affects later callers. The entries mainly pass arguments
 * and results through, leaving buffers, handles and COM references to the caller.
 */
#include "system_calls.h"

#include <dwmapi.h>
#include <iphlpapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

namespace velmora::runner::win32 {

namespace {

// Tries the monitor's effective DPI, then the screen's, then the default of 96, so the result is
// never 0 and can be used as a scale. A monitor at 150% gives 144.
UINT effectiveMonitorDpi(HMONITOR monitor)
{
    UINT x = 0, y = 0;
    // The function demands both axes, but the effective DPI is the same on each, so x alone is
    // used.
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x)
        return x;
    // Without the per-monitor query: the system's DPI.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace

SystemCalls SystemCalls::real()
{
    SystemCalls calls;
    calls.monitorDpi = effectiveMonitorDpi;
    calls.windowDpi = [](HWND window) { return GetDpiForWindow(window); };
    // The caller must set cbSize in `info` first, or the system rejects the structure.
    calls.monitorInfo = [](HMONITOR monitor, MONITORINFO *info) { return GetMonitorInfoW(monitor, info); };
    calls.dwmSetWindowAttribute = [](HWND window, DWORD attribute, LPCVOID value, DWORD size) {
        return DwmSetWindowAttribute(window, attribute, value, size);
    };
    // FlashWindowEx takes a pointer to non-const, so it is given a copy and the caller's structure
    // stays const.
    calls.flashWindow = [](const FLASHWINFO *info) {
        FLASHWINFO copy = *info;
        return FlashWindowEx(&copy);
    };
    calls.setWindowDisplayAffinity = [](HWND window, DWORD affinity) {
        return SetWindowDisplayAffinity(window, affinity);
    };
    calls.registerHotKey = [](HWND window, int id, UINT modifiers, UINT key) {
        return RegisterHotKey(window, id, modifiers, key);
    };
    calls.unregisterHotKey = [](HWND window, int id) { return UnregisterHotKey(window, id); };
    // Needs COM initialised on the calling thread; on success the caller owns a reference and has
    // to release it.
    calls.createTaskbarList = [](ITaskbarList3 **list) {
        return CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void **>(list));
    };
    calls.createImageFactory = [](PCWSTR path, IShellItemImageFactory **factory) {
        return SHCreateItemFromParsingName(path, nullptr, IID_IShellItemImageFactory,
                                           reinterpret_cast<void **>(factory));
    };
    // `count` is in characters, not bytes: the buffer's capacity going in, the length written or
    // needed coming out.
    calls.assocQueryString = [](ASSOCF flags, ASSOCSTR what, PCWSTR association, PCWSTR extra, PWSTR out,
                                DWORD *count) {
        return AssocQueryStringW(flags, what, association, extra, out, count);
    };
    // The returned HINSTANCE is no real handle: a value above 32 means success, a lower one is an
    // error code.
    calls.shellExecute = [](HWND owner, PCWSTR verb, PCWSTR file, PCWSTR parameters, PCWSTR folder,
                            INT show) { return ShellExecuteW(owner, verb, file, parameters, folder, show); };
    // `size` is in bytes. With too small a buffer the call returns ERROR_INSUFFICIENT_BUFFER and
    // puts the needed size there; the table can grow between two calls.
    calls.tcpTable = [](void *table, DWORD *size) {
        return GetExtendedTcpTable(table, size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    };
    calls.processIdToSessionId = [](DWORD processId, DWORD *session) {
        return ProcessIdToSessionId(processId, session);
    };
    // A handle obtained here, like a token from the entry below, is closed by the caller.
    calls.openProcess = [](DWORD access, BOOL inherit, DWORD processId) {
        return OpenProcess(access, inherit, processId);
    };
    calls.openProcessToken = [](HANDLE process, DWORD access, HANDLE *token) {
        return OpenProcessToken(process, access, token);
    };
    calls.getTokenInformation = [](HANDLE token, TOKEN_INFORMATION_CLASS what, void *buffer, DWORD size,
                                   DWORD *needed) { return GetTokenInformation(token, what, buffer, size, needed); };
    return calls;
}

SystemCalls &systemCalls()
{
    // Built on the first call; a replaced entry stays replaced until someone assigns it again.
    static SystemCalls calls = SystemCalls::real();
    return calls;
}

} // namespace velmora::runner::win32
