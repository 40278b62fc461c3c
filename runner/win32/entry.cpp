/*
 * Starts the process: it collects arguments, lets a single instance continue, then runs the main
 * window's message loop. A sign-in link is stored as pending before the instance check, so a later
 * start can hand it to the first one and exit. COM is initialized before the window is made and
 * released after it is destroyed.
 */
#include "entry.h"

#include "core/sign_in_link.h"
#include "engine_window.h"
#include "single_instance.h"
#include "utf8.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <memory>
#include <objbase.h>

namespace velmora::runner::win32 {

namespace {

std::wstring executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A truncated path returns the full buffer size, so only a smaller length is complete.
        // Otherwise the buffer doubles, from 260 to 520 characters and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

EngineProject BuildEngineProject(const std::wstring &folder, std::vector<std::string> arguments)
{
    const std::wstring base = executableFolder();
    // With the program in C:\Apps and folder "data", assets are at C:\Apps\data\assets. If the
    // program's folder is unknown, the path is relative to the current directory.
    const std::wstring data = base.empty() ? folder : base + L"\\" + folder;
    EngineProject project;
    project.assetsPath = data + L"\\assets";
    project.icuDataPath = data + L"\\icudtl.dat";
    project.aotLibraryPath = data + L"\\app.so";
    project.entrypointArguments = std::move(arguments);
    return project;
}

void OpenDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    ResyncEngineOutputStreams();
}

int RunVelmora()
{
    std::vector<std::string> arguments = ReadArgumentsUtf8();
    const std::string link = core::firstSignInLink(arguments);
    if (!link.empty())
        core::PendingLoginLink::set(link);

    // Held, never closed, for as long as this process runs.
    CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    // CreateMutexW also succeeds when the mutex exists; only the last error tells, so no other
    // call may come between.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        ForwardToFirstInstance(core::PendingLoginLink::take());
        return 0;
    }

    // A parent's console is preferred; a new one opens only under a debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto window = std::make_unique<EngineWindow>(BuildEngineProject(L"data", std::move(arguments)));
    if (!window->Create(kMainWindowTitle, kMainWindowX, kMainWindowY, kMainWindowWidth, kMainWindowHeight)) {
        // The window must go before CoUninitialize on this path too.
        window.reset();
        CoUninitialize();
        return 1;
    }
    window->SetQuitOnClose(true);
    MSG message;
    // GetMessageW answers -1 on a failure: that ends the loop too.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window's COM objects go before the apartment does.
    window.reset();
    CoUninitialize();
    return 0;
}

} // namespace velmora::runner::win32
