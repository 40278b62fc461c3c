/*
 * Lets a later start pass a sign-in link and a wish to come forward to the instance already
 * running. ForwardToFirstInstance walks the top-level windows with ForwardLoginLink, which checks
 * property, user, session and image before it sends the link, and then broadcasts the activation
 * message whether or not a window took the link. The helpers that read a process return empty or
 * false on failure, so a failed query counts as no match.
 */
#include "single_instance.h"

#include "core/sign_in_link.h"
#include "system_calls.h"

namespace velmora::runner::win32 {

UINT ActivationMessage()
{
    // The system gives the same number for the same string in every process of the session, so
    // both instances agree on it without sharing anything else.
    static const UINT message = RegisterWindowMessageW(L"com.kestrio.velmora.activate");
    return message;
}

BOOL CALLBACK ForwardLoginLink(HWND window, LPARAM param)
{
    auto *request = reinterpret_cast<ForwardRequest *>(param);
    if (!GetPropW(window, kMainWindowProperty))
        return TRUE;
    // Any program can put the property on a window: the link goes only to our own.
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (!processId || !IsProcessOfCurrentUser(processId) || !IsProcessRunningImage(processId, request->image))
        return TRUE;
    COPYDATASTRUCT data{};
    data.dwData = core::kForwardedLinkTag;
    // Counts bytes without the terminating NUL, so a link of 20 bytes gives 20 and the receiver
    // has to go by this length.
    data.cbData = DWORD(request->link.size());
    data.lpData = request->link.data();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                        kForwardTimeoutMs, &result);
    request->sent = true;
    return FALSE;
}

void ForwardToFirstInstance(const std::string &link)
{
    if (!link.empty()) {
        // The request lives on the stack, which is enough because EnumWindows returns only after
        // its last callback. Without our own image path no process could match, so the walk is
        // skipped.
        ForwardRequest request{link, ProcessImagePath(nullptr)};
        if (!request.image.empty())
            EnumWindows(ForwardLoginLink, reinterpret_cast<LPARAM>(&request));
    }
    PostMessageW(HWND_BROADCAST, ActivationMessage(), 0, 0);
}

std::wstring ProcessImagePath(HANDLE process)
{
    std::wstring path(MAX_PATH, L'\0');
    // The buffer holds 260, 1040, 4160 and then 16640 units; a path that fits none of them gives
    // an empty result. On success `size` is the length without the NUL.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = DWORD(path.size());
        if (QueryFullProcessImageNameW(process ? process : GetCurrentProcess(), 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        path.resize(path.size() * 4);
    }
    return {};
}

std::vector<BYTE> GetProcessUserSid(HANDLE process)
{
    HANDLE token = nullptr;
    if (!systemCalls().openProcessToken(process, TOKEN_QUERY, &token) || !token)
        return {};
    DWORD size = 0;
    // Asks only for the size; this call is expected to fail and leave the needed bytes in `size`,
    // which stays 0 if the token cannot be queried.
    systemCalls().getTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer;
    // Less than a TOKEN_USER holds no SID to read.
    if (size >= sizeof(TOKEN_USER)) {
        buffer.resize(size);
        if (!systemCalls().getTokenInformation(token, TokenUser, buffer.data(), size, &size))
            buffer.clear();
    }
    CloseHandle(token);
    // The SID pointer in the TOKEN_USER points into this same buffer, so a caller must keep the
    // vector alive while it uses the SID.
    return buffer;
}

bool IsProcessOfCurrentUser(DWORD processId)
{
    DWORD ourSession = 0, theirSession = 0;
    // The session is compared as well as the user, since one user can be signed in to several
    // sessions.
    if (!systemCalls().processIdToSessionId(GetCurrentProcessId(), &ourSession) ||
        !systemCalls().processIdToSessionId(processId, &theirSession) || ourSession != theirSession)
        return false;
    HANDLE process = systemCalls().openProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    const std::vector<BYTE> theirs = GetProcessUserSid(process);
    CloseHandle(process);
    const std::vector<BYTE> ours = GetProcessUserSid(GetCurrentProcess());
    if (theirs.empty() || ours.empty())
        return false;
    PSID theirSid = reinterpret_cast<const TOKEN_USER *>(theirs.data())->User.Sid;
    PSID ourSid = reinterpret_cast<const TOKEN_USER *>(ours.data())->User.Sid;
    return IsValidSid(theirSid) && IsValidSid(ourSid) && EqualSid(theirSid, ourSid);
}

bool IsProcessRunningImage(DWORD processId, const std::wstring &image)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    const std::wstring theirs = ProcessImagePath(process);
    CloseHandle(process);
    // Two unreadable paths would compare as equal, so empty ones are ruled out first.
    return !theirs.empty() && !image.empty() &&
           CompareStringOrdinal(theirs.c_str(), int(theirs.size()), image.c_str(), int(image.size()), TRUE) ==
               CSTR_EQUAL;
}

} // namespace velmora::runner::win32
