/*
 * Lets tests wait without starving the message loop: pumpUntil dispatches this thread's messages
 * while it polls a condition, and the waits for replies, process exit, output and windows are
 * built on it. AppSide plays the app's end of the method channels, sending a call and pumping
 * until the reply arrives or time runs out. ChildProcess runs a program with its standard output
 * on a pipe that is drained on request; start has to come before the waits. The remaining helpers
 * make stub engines, convert paths, save captures as PNG and find a process's main window.
 */
#include "win_test_support.h"

#include "clipboard.h"
#include "single_instance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <shlobj.h>

namespace velmora::runner::win32::test {

// The condition never holds, so messages are dispatched for the whole time.
void pumpFor(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

// Pending messages are dispatched before the condition is checked, and both happen at least once,
// even with a timeout of 0.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + ULONGLONG(timeoutMs);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        // A new message ends the wait early. The cap of 10 ms is for conditions that no message
        // announces, such as a process ending or text arriving in a pipe.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
    }
}

AppSide::AppSide(BinaryMessenger *messenger)
{
    for (const char *name : {"velmora/window", "velmora/browser_login"}) {
        auto channel = std::make_unique<MethodChannel>(messenger, name);
        // Incoming calls are recorded under their channel and answered with success at once. The
        // handlers hold this, so the object must not move while its channels exist.
        channel->SetMethodCallHandler([this, name = std::string(name)](const core::MethodCall &call,
                                                                       std::unique_ptr<MethodResult> result) {
            m_received[name].push_back(call);
            result->Success();
        });
        m_channels.emplace(name, std::move(channel));
    }
}

std::vector<core::MethodCall> AppSide::received(const std::string &channel) const
{
    const auto it = m_received.find(channel);
    return it == m_received.end() ? std::vector<core::MethodCall>() : it->second;
}

// Returns nothing if no reply comes in time. The channel must be one of the two opened in the
// constructor, as at() throws for others.
std::optional<core::MethodReply> AppSide::call(const std::string &channel, const std::string &method,
                                               core::ChannelValue arguments, int timeoutMs)
{
    std::optional<core::MethodReply> reply;
    m_channels.at(channel)->InvokeMethod(method, std::move(arguments),
                                         [&reply](const core::MethodReply &answer) { reply = answer; });
    pumpUntil([&reply] { return reply.has_value(); }, timeoutMs);
    return reply;
}

core::ChannelValue AppSide::success(const std::string &channel, const std::string &method,
                                    core::ChannelValue arguments)
{
    const auto reply = call(channel, method, std::move(arguments));
    // A timeout and a reply other than success both end as null here, and so as a test failure.
    const auto *value = reply ? std::get_if<core::ReplySuccess>(&*reply) : nullptr;
    EXPECT_TRUE(value) << method << " gave no success reply";
    return value ? value->value : core::ChannelValue();
}

// The options are copied into the factory, but made is kept as a pointer, so the variable behind
// it must still exist when the factory runs. What it receives is not an owner.
EngineFactory stubFactory(StubEngineOptions options, StubEngine **made)
{
    return [options, made](int width, int height,
                           const EngineProject &project) -> std::unique_ptr<EngineViewController> {
        auto engine = std::make_unique<StubEngine>(width, height, project, options);
        if (made)
            *made = engine.get();
        return engine;
    };
}

// Wine shows the Unix root as drive Z:, so /a/b becomes Z:\a\b. Bytes are widened one by one,
// which suits ASCII paths only.
std::wstring windowsPathOf(const std::string &unixPath)
{
    std::wstring path = L"Z:";
    for (const char c : unixPath)
        path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return path;
}

ChildProcess::~ChildProcess()
{
    // Ending the process needs its handle, so this comes before the handles are closed.
    kill();
    if (m_readPipe)
        CloseHandle(m_readPipe);
    if (m_info.hThread)
        CloseHandle(m_info.hThread);
    if (m_info.hProcess)
        CloseHandle(m_info.hProcess);
}

bool ChildProcess::start(const std::wstring &program, const std::vector<std::wstring> &arguments,
                         const std::vector<std::pair<std::wstring, std::wstring>> &environment)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writePipe = nullptr;
    if (!CreatePipe(&m_readPipe, &writePipe, &inherit, 0))
        return false;
    // CreatePipe made both ends inheritable, but the child should get only the write end.
    SetHandleInformation(m_readPipe, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::wstring &argument : arguments)
        commandLine += L" \"" + argument + L"\"";

    // An environment block is a run of NUL-terminated strings closed by one more NUL. Inherited
    // entries that the caller overrides are left out, so no name appears twice.
    std::wstring block;
    wchar_t *inherited = GetEnvironmentStringsW();
    for (const wchar_t *at = inherited; at && *at; at += wcslen(at) + 1) {
        const std::wstring entry(at);
        bool replaced = false;
        for (const auto &[name, value] : environment)
            replaced = replaced || entry.starts_with(name + L"=");
        if (!replaced)
            block += entry + L'\0';
    }
    if (inherited)
        FreeEnvironmentStringsW(inherited);
    for (const auto &[name, value] : environment)
        block += name + L"=" + value + L'\0';
    block += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writePipe;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &m_info);
    // With the parent's copy closed, the child's end is the one that keeps the pipe open.
    CloseHandle(writePipe);
    return started;
}

std::optional<DWORD> ChildProcess::waitForExit(int timeoutMs)
{
    if (!pumpUntil([this] { return WaitForSingleObject(m_info.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs))
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

const std::string &ChildProcess::output()
{
    DWORD available = 0;
    // Peeking first matters, since ReadFile on an empty pipe would block while the child lives.
    // What is read is added to the earlier output.
    while (m_readPipe && PeekNamedPipe(m_readPipe, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!ReadFile(m_readPipe, chunk.data(), available, &read, nullptr) || read == 0)
            break;
        m_output.append(chunk.data(), read);
    }
    return m_output;
}

bool ChildProcess::waitForOutput(const std::string &text, int timeoutMs)
{
    // The search covers everything since the start, so text printed before this call counts as
    // well.
    return pumpUntil([this, &text] { return output().find(text) != std::string::npos; }, timeoutMs);
}

HWND ChildProcess::waitForMainWindow(int timeoutMs)
{
    HWND window = nullptr;
    pumpUntil(
        [this, &window] {
            window = mainWindowOf(m_info.dwProcessId);
            return window && IsWindowVisible(window);
        },
        timeoutMs);
    // After a timeout this can be a window that was found but is not yet visible.
    return window;
}

void ChildProcess::kill()
{
    // WAIT_TIMEOUT means the process is still running. Termination is asynchronous, hence the
    // second wait of up to 5 seconds.
    if (m_info.hProcess && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_info.hProcess, 9);
        WaitForSingleObject(m_info.hProcess, 5000);
    }
}

bool saveCapturePng(const core::ChannelValue &capture, const std::wstring &name)
{
    const auto *width = core::FindMapValue(capture, "width");
    const auto *height = core::FindMapValue(capture, "height");
    const auto *pixels = core::FindMapValue(capture, "pixels");
    const std::int32_t *w = width ? width->get<std::int32_t>() : nullptr;
    const std::int32_t *h = height ? height->get<std::int32_t>() : nullptr;
    const core::ChannelBytes *bytes = pixels ? pixels->get<core::ChannelBytes>() : nullptr;
    // The buffer must match the size exactly: 3 x 2 pixels need 24 bytes. The copy below relies on
    // it.
    if (!w || !h || !bytes || bytes->size() != std::size_t(*w) * std::size_t(*h) * 4)
        return false;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = *w;
    format.bmiHeader.biHeight = -*h;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return false;
    // Rows of 32-bit pixels need no padding, and the negative height puts the top row first, so
    // one copy does for the whole picture.
    std::memcpy(bits, bytes->data(), bytes->size());
    const core::ChannelBytes png = EncodeBitmapAsPng(bitmap);
    DeleteObject(bitmap);
    if (png.empty())
        return false;
    const std::wstring folder = screenshotFolder();
    // The result is not checked, since an existing folder also counts as an error; a folder that
    // is really missing makes CreateFileW fail.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    HANDLE file = CreateFileW((folder + L"\\" + name + L".png").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, png.data(), DWORD(png.size()), &written, nullptr) && written == png.size();
    CloseHandle(file);
    return ok;
}

HWND mainWindowOf(DWORD processId)
{
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // A process can own several top-level windows, so the property picks out the main one.
            // Returning FALSE stops the enumeration at the first match.
            if (owner == s->processId && GetPropW(window, kMainWindowProperty)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace velmora::runner::win32::test
