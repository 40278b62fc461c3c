// One velmora.exe per session: later starts hand their link and an activation request to the
// first and leave. These start the real executable.
#include "entry.h"
#include "single_instance.h"
#include "utf8.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;

namespace {

// Milliseconds allowed for a process to show its window or to exit. It is a limit for waiting, not
// a delay.
constexpr int kStartMs = 15000;

// The first instance, printing what its stand-in app takes.
class FirstInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable goes to the first instance only. Its output is where the tests look for
        // "take " lines.
        ASSERT_TRUE(first.start(velmoraExecutable(), {}, {{L"VELMORA_ENGINE_TRACE", L"1"}}));
        mainWindow = first.waitForMainWindow(kStartMs);
        ASSERT_TRUE(mainWindow) << "the first instance shows its window";
    }

    void TearDown() override
    {
        // The message is posted, not sent, so this does not block on the other process. The handle
        // is null when SetUp failed before finding a window.
        if (mainWindow)
            PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        // Comparing with an optional makes a missing exit code fail just as a wrong one does.
        EXPECT_EQ(first.waitForExit(kStartMs), std::optional<DWORD>(0)) << "closing the window ends the run";
    }

    // A later start with `arguments`: its exit code, and how long it ran.
    std::pair<std::optional<DWORD>, ULONGLONG> startAgain(const std::vector<std::wstring> &arguments)
    {
        // An empty code with a time of 0 means the process did not start. Otherwise the time
        // covers process start as well as the run itself.
        ChildProcess second;
        const ULONGLONG started = GetTickCount64();
        if (!second.start(velmoraExecutable(), arguments))
            return {std::nullopt, 0};
        const auto code = second.waitForExit(kStartMs);
        return {code, GetTickCount64() - started};
    }

    ChildProcess first;
    HWND mainWindow = nullptr;
};

// A window of this test program with the main-window property, which counts what reaches it.
struct Decoy {
    // The counters are static because the window procedure is a lambda without captures, as
    // WNDPROC requires, and so cannot reach an instance. They are not reset between objects.
    static inline int copies = 0;
    static inline int activations = 0;
    HWND window = nullptr;

    Decoy()
    {
        WNDCLASSW decoyClass{};
        decoyClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (message == WM_COPYDATA) {
                ++copies;
                // Returning 1 tells the sender that the data was taken, so a sender would see this
                // window as a willing receiver.
                return 1;
            }
            if (message == ActivationMessage())
                ++activations;
            return DefWindowProcW(window, message, wparam, lparam);
        };
        decoyClass.hInstance = GetModuleHandleW(nullptr);
        decoyClass.lpszClassName = L"VELMORA_TEST_DECOY";
        RegisterClassW(&decoyClass);
        window = CreateWindowExW(0, L"VELMORA_TEST_DECOY", L"decoy", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The value must not be zero, because GetPropW returns null for a missing property and the
        // two could not be told apart.
        SetPropW(window, kMainWindowProperty, reinterpret_cast<HANDLE>(1));
    }
    ~Decoy()
    {
        // Windows expects a window's own properties to be removed before it is destroyed.
        RemovePropW(window, kMainWindowProperty);
        DestroyWindow(window);
    }
};

} // namespace

TEST_F(FirstInstance, ALaterStartForwardsItsFirstLinkAndLeaves)
{
    // The first argument has a space in it and is passed over, "--flag" is no link, "login/abc" is
    // the first that qualifies, and "login/def" comes too late. Only one link is handed over per
    // start.
    const auto [code, took] = startAgain(
        {L"mireldovra://login/a b", L"--flag", L"mireldovra://login/abc", L"mireldovra://login/def"});
    EXPECT_EQ(code, std::optional<DWORD>(0));
    EXPECT_LT(took, 5000u);
    // Waiting for the accepted link first gives the two checks below some output to search.
    EXPECT_TRUE(first.waitForOutput("take mireldovra://login/abc\n", 5000)) << first.output();
    EXPECT_EQ(first.output().find("mireldovra://login/def"), std::string::npos);
    EXPECT_EQ(first.output().find("login/a b"), std::string::npos);
}

TEST_F(FirstInstance, ALaterStartWithoutALinkBringsAHiddenFirstToTheFront)
{
    // A hidden window and a minimised one are different states to Windows, so the test takes the
    // first instance through both.
    ShowWindow(mainWindow, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(mainWindow));
    EXPECT_EQ(startAgain({}).first, std::optional<DWORD>(0));
    EXPECT_TRUE(pumpUntil([this] { return IsWindowVisible(mainWindow); }));
    EXPECT_TRUE(pumpUntil([this] { return GetForegroundWindow() == mainWindow; }));

    ShowWindow(mainWindow, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(mainWindow));
    EXPECT_EQ(startAgain({}).first, std::optional<DWORD>(0));
    EXPECT_TRUE(pumpUntil([this] { return !IsIconic(mainWindow); })) << "a minimised first is restored";
    // The output gathers everything since the first instance began, so this covers both later
    // starts.
    EXPECT_EQ(first.output().find("take "), std::string::npos) << "no link, nothing taken";
}

TEST_F(FirstInstance, AHungFirstHoldsALaterStartAtMostTwoSeconds)
{
    // This is the thread that created the window and serves its messages. With it suspended, a
    // message sent to the window stays unanswered although the process still exists.
    DWORD threadId = GetWindowThreadProcessId(mainWindow, nullptr);
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, threadId);
    ASSERT_TRUE(thread);
    // SuspendThread returns the previous suspend count, or -1 on failure. From here on only EXPECT
    // checks are used, so a failing one cannot skip ResumeThread.
    ASSERT_NE(SuspendThread(thread), DWORD(-1));
    // The hand-over itself, timed here (a process start under wine takes long and varies).
    ForwardRequest request{"mireldovra://login/abc", ProcessImagePath(first.process())};
    const ULONGLONG started = GetTickCount64();
    // EnumWindows passes the request through to the callback as an LPARAM and returns before
    // `request` goes out of scope, so a local is enough. The callback reports back through `sent`.
    EnumWindows(ForwardLoginLink, reinterpret_cast<LPARAM>(&request));
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_TRUE(request.sent) << "the first instance's window was found";
    // The limit is the two seconds of the test's name plus half a second of slack.
    EXPECT_LT(took, 2500u);
    // And a whole later start still ends, with 0.
    EXPECT_EQ(startAgain({L"mireldovra://login/abc"}).first, std::optional<DWORD>(0));
    // The thread must run again before TearDown, whose WM_CLOSE it has to handle.
    ResumeThread(thread);
    CloseHandle(thread);
}

TEST(LaterStart, ADecoyWindowWithThePropertyGetsNothing)
{
    // This program holds the instance mutex, so velmora.exe starts as a later start; the only
    // window with the property belongs to this program, which is not velmora.exe.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    ASSERT_TRUE(mutex);
    // CreateMutexW also returns a valid handle when the mutex already exists; only the last error
    // tells the cases apart.
    ASSERT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "no other instance runs";
    Decoy decoy;
    ChildProcess later;
    ASSERT_TRUE(later.start(velmoraExecutable(), {L"mireldovra://login/secret"}));
    EXPECT_EQ(later.waitForExit(kStartMs), std::optional<DWORD>(0));
    // The activation reaches the window procedure only when this thread pumps, so it is awaited
    // before the copies are counted.
    EXPECT_TRUE(pumpUntil([] { return Decoy::activations > 0; }, 2000)) << "the activation is broadcast";
    EXPECT_EQ(Decoy::copies, 0) << "the link reached a window that is not velmora.exe's";
    // Closing this handle lets the mutex name go, so that a later start is not taken for a second
    // instance on its account.
    CloseHandle(mutex);
}

TEST(ProcessChecks, UserSessionAndImage)
{
    EXPECT_TRUE(IsProcessOfCurrentUser(GetCurrentProcessId()));
    // Process 0 and an id that belongs to no process must give false rather than pass by default.
    EXPECT_FALSE(IsProcessOfCurrentUser(0));
    EXPECT_FALSE(IsProcessOfCurrentUser(0xFFFFFFF0));
    const std::vector<BYTE> sid = GetProcessUserSid(GetCurrentProcess());
    ASSERT_FALSE(sid.empty());
    // The SID pointer leads into the same buffer, so the vector has to stay alive while it is
    // used.
    EXPECT_TRUE(IsValidSid(reinterpret_cast<const TOKEN_USER *>(sid.data())->User.Sid));

    // A null process stands for the calling one, as the next check on the current process id
    // shows.
    const std::wstring image = ProcessImagePath(nullptr);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(IsProcessRunningImage(GetCurrentProcessId(), image));
    std::wstring shouted = image;
    CharUpperW(shouted.data());
    EXPECT_TRUE(IsProcessRunningImage(GetCurrentProcessId(), shouted)) << "paths compare without case";
    // The process exists but runs another image; in the next line the path is right but the
    // process is missing.
    EXPECT_FALSE(IsProcessRunningImage(GetCurrentProcessId(), velmoraExecutable()));
    EXPECT_FALSE(IsProcessRunningImage(0xFFFFFFF0, image));
}

TEST(Entry, TextConversionsRefuseWhatIsNotText)
{
    EXPECT_EQ(WideToUtf8(L"\u6816\u6728 a"), "\xe6\xa0\x96\xe6\x9c\xa8 a");
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t *>(nullptr)), "");
    EXPECT_EQ(WideToUtf8(L""), "");
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \x escape. One bad unit refuses the whole text, so even the leading "a" is dropped.
    EXPECT_EQ(WideToUtf8(L"a\xD800"
                         L"b"),
              "")
        << "a lone surrogate";
    // Each "x" takes one byte in UTF-8, so the byte count equals the number of units kept: 32,767
    // of 40,000.
    const std::wstring longest(40000, L'x');
    EXPECT_EQ(WideToUtf8(longest.c_str()).size(), 32767u) << "capped at 32,767 units";

    EXPECT_EQ(Utf8ToWide("\xe6\xa0\x96\xe6\x9c\xa8 a"), L"\u6816\u6728 a");
    EXPECT_EQ(Utf8ToWide(""), L"");
    // The byte C3 opens a two-byte sequence and nothing follows it. In the next case ED A0 80
    // would decode to D800, which is not a character.
    EXPECT_EQ(Utf8ToWide("a\xc3"), L"") << "a cut sequence";
    EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), L"") << "an encoded surrogate";
}

TEST(Entry, EngineProjectLiesBesideTheExecutable)
{
    // The relative folder is resolved against the executable's own folder, not the working
    // directory.
    const EngineProject project = BuildEngineProject(L"data", {"mireldovra://login/x", "--flag"});
    const std::wstring image = ProcessImagePath(nullptr);
    const std::wstring folder = image.substr(0, image.find_last_of(L'\\'));
    EXPECT_EQ(project.assetsPath, folder + L"\\data\\assets");
    EXPECT_EQ(project.icuDataPath, folder + L"\\data\\icudtl.dat");
    EXPECT_EQ(project.aotLibraryPath, folder + L"\\data\\app.so");
    EXPECT_TRUE(project.entrypoint.empty()) << "the default entry point";
    // The arguments arrive complete and in order; links are not picked out at this stage.
    EXPECT_EQ(project.entrypointArguments, (std::vector<std::string>{"mireldovra://login/x", "--flag"}));
}
