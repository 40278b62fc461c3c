#pragma once

// Helpers of the Windows runner's tests (run under wine): the message loop, the system-call
// table, the app side of a stand-in engine and child processes of velmora.exe.
#include "core/channel_value.h"
#include "engine/method_channel.h"
#include "engine/stub_engine.h"
#include "system_calls.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::runner::win32::test {

// Runs the thread's messages for `milliseconds`.
void pumpFor(int milliseconds);
// Runs the thread's messages until `done` holds or `timeoutMs` passed; whether it holds.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Puts the system-call table back as it was when the guard was made.
class SystemCallsGuard {
public:
    SystemCallsGuard() : m_saved(systemCalls()) {}
    ~SystemCallsGuard() { systemCalls() = m_saved; }

private:
    SystemCalls m_saved;
};

// The app's end of a stand-in engine's messenger: what the runner sent it, and calls to the
// runner that wait (running the message loop) for their replies. It goes before the engine whose
// messenger it uses.
class AppSide {
public:
    explicit AppSide(BinaryMessenger *messenger);

    // Calls on `channel` that the runner made, in order.
    std::vector<core::MethodCall> received(const std::string &channel) const;
    // The reply to `method`, or none when none came within `timeoutMs`.
    std::optional<core::MethodReply> call(const std::string &channel, const std::string &method,
                                          core::ChannelValue arguments = {}, int timeoutMs = 5000);
    // The success value of a call; fails the test for another reply.
    core::ChannelValue success(const std::string &channel, const std::string &method,
                               core::ChannelValue arguments = {});

private:
    std::map<std::string, std::unique_ptr<MethodChannel>> m_channels;
    std::map<std::string, std::vector<core::MethodCall>> m_received;
};

// A factory of stand-in engines that leaves the last one made at `*made`.
EngineFactory stubFactory(StubEngineOptions options, StubEngine **made);

// A path of this machine's file system as wine's Z: drive names it.
std::wstring windowsPathOf(const std::string &unixPath);
// velmora.exe of this build.
std::wstring velmoraExecutable();
// The build's screenshots/win folder, for pictures people look at.
std::wstring screenshotFolder();
// Saves a "captureScreen" answer as screenshots/win/<name>.png; whether it was written.
bool saveCapturePng(const core::ChannelValue &capture, const std::wstring &name);

// A child process whose standard output is read through a pipe.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // Starts `program` with `arguments` (each quoted as the command line needs) and, with
    // `environment`, those variables added to ours.
    bool start(const std::wstring &program, const std::vector<std::wstring> &arguments,
               const std::vector<std::pair<std::wstring, std::wstring>> &environment = {});
    DWORD processId() const { return m_info.dwProcessId; }
    HANDLE process() const { return m_info.hProcess; }
    // The exit code, or none while it still runs after `timeoutMs`.
    std::optional<DWORD> waitForExit(int timeoutMs);
    // What the process wrote so far (reads what the pipe holds without blocking).
    const std::string &output();
    // Waits (running the message loop) until the output holds `text`.
    bool waitForOutput(const std::string &text, int timeoutMs);
    // Its visible top-level window with the main-window property, once there is one.
    HWND waitForMainWindow(int timeoutMs);
    void kill();

private:
    PROCESS_INFORMATION m_info{};
    HANDLE m_readPipe = nullptr;
    std::string m_output;
};

// The main-window property's window of process `processId`, or null.
HWND mainWindowOf(DWORD processId);

} // namespace velmora::runner::win32::test
