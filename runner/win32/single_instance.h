#pragma once

#include "win32_headers.h"

#include <string>
#include <vector>

namespace velmora::runner::win32 {

// The objects by which one instance runs per Windows session.
inline constexpr const wchar_t *kInstanceMutexName = L"Local\\com.kestrio.velmora";
inline constexpr const wchar_t *kMainWindowProperty = L"com.kestrio.velmora.main";
inline constexpr UINT kForwardTimeoutMs = 2000;

// The registered message by which a later start asks the first to come to the front.
UINT ActivationMessage();

// What a later start hands over: the link, and the image path of this executable.
struct ForwardRequest {
    std::string link;
    std::wstring image;
    bool sent = false;
};

// The EnumWindows callback of a later start (`param` is a ForwardRequest): the first window
// that carries the main-window property and belongs to a process running this executable as
// this user in this session gets the link as a copy-data message, waiting at most 2 s (not
// at all for a hung window); then the walk stops. Other windows are passed over.
BOOL CALLBACK ForwardLoginLink(HWND window, LPARAM param);

// A later start: hands `link` (when not empty) to the first instance's main window, then
// asks every top-level window to bring the first instance to the front.
void ForwardToFirstInstance(const std::string &link);

// The full path of the image a process runs (the current process's when `process` is null);
// empty when it cannot be read.
std::wstring ProcessImagePath(HANDLE process);

// Whether process `processId` runs in this Windows session as this Windows user.
bool IsProcessOfCurrentUser(DWORD processId);

// Whether process `processId` runs the executable at `image` (compared without case).
bool IsProcessRunningImage(DWORD processId, const std::wstring &image);

// The token user (TOKEN_USER) of a process in a buffer that holds its SID; empty when it
// cannot be read.
std::vector<BYTE> GetProcessUserSid(HANDLE process);

} // namespace velmora::runner::win32
