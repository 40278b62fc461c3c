#pragma once

#include "win32_headers.h"

#include <functional>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

namespace velmora::runner::win32 {

// The system calls that wine lacks or only pretends to make, and those a test must never make
// for real (opening a browser, a dialer): the runner makes them through this table, which a
// test replaces with recorders. Every entry starts as the system's own call.
struct SystemCalls {
    // The effective DPI of a monitor (the engine's per-monitor DPI query).
    std::function<UINT(HMONITOR)> monitorDpi;
    std::function<UINT(HWND)> windowDpi;
    std::function<BOOL(HMONITOR, MONITORINFO *)> monitorInfo;
    std::function<HRESULT(HWND, DWORD, LPCVOID, DWORD)> dwmSetWindowAttribute;
    std::function<BOOL(const FLASHWINFO *)> flashWindow;
    std::function<BOOL(HWND, DWORD)> setWindowDisplayAffinity;
    std::function<BOOL(HWND, int, UINT, UINT)> registerHotKey;
    std::function<BOOL(HWND, int)> unregisterHotKey;
    // CoCreateInstance of the taskbar list, asking for ITaskbarList3.
    std::function<HRESULT(ITaskbarList3 **)> createTaskbarList;
    // SHCreateItemFromParsingName, asking for IShellItemImageFactory.
    std::function<HRESULT(PCWSTR, IShellItemImageFactory **)> createImageFactory;
    std::function<HRESULT(ASSOCF, ASSOCSTR, PCWSTR, PCWSTR, PWSTR, DWORD *)> assocQueryString;
    std::function<HINSTANCE(HWND, PCWSTR, PCWSTR, PCWSTR, PCWSTR, INT)> shellExecute;
    // The loopback peer check: GetExtendedTcpTable of the IPv4 owner-pid table of every
    // connection and listener (unsorted), and the session and token of a process.
    std::function<DWORD(void *table, DWORD *size)> tcpTable;
    std::function<BOOL(DWORD, DWORD *)> processIdToSessionId;
    std::function<HANDLE(DWORD access, BOOL inherit, DWORD processId)> openProcess;
    std::function<BOOL(HANDLE, DWORD, HANDLE *)> openProcessToken;
    std::function<BOOL(HANDLE, TOKEN_INFORMATION_CLASS, void *, DWORD, DWORD *)> getTokenInformation;

    static SystemCalls real();
};

// The process's table. UI thread only.
SystemCalls &systemCalls();

} // namespace velmora::runner::win32
