// The screenshot methods of the window channel with real windows: the capture of the virtual
// screen with a window of known colour on it, and the overlay that carries the view.
#include "capture_overlay.h"
#include "engine_window.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

using namespace velmora::runner;
using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;
using core::ChannelMap;
using core::ChannelValue;

namespace {

// The three channels differ, so a capture with red and blue swapped cannot pass: the pixel check
// below wants 0xE0 first and 0x20 third.
constexpr COLORREF kColour = RGB(0x20, 0x80, 0xE0);
// 400 x 300 pixels in screen coordinates. It ends at x 540, left of the main window, which the
// fixture asks for at x 700, so neither hides the other.
const RECT kColourArea{140, 120, 540, 420};

LRESULT CALLBACK colourProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // BeginPaint also validates the update region; without it Windows would go on sending
    // WM_PAINT. The brush belongs to this one paint and is deleted after the fill.
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(kColour);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A plain window filled with one colour, in front of everything.
HWND makeColourWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = colourProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VELMORA_TEST_COLOUR";
    // The result is not looked at: when a second test in the same process calls this, the class
    // already exists and the window is made from the first registration.
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"colour", WS_POPUP | WS_VISIBLE,
                                  kColourArea.left, kColourArea.top, kColourArea.right - kColourArea.left,
                                  kColourArea.bottom - kColourArea.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
    // Sends WM_PAINT straight to the procedure, so the colour is drawn without waiting for a
    // message loop.
    UpdateWindow(window);
    return window;
}

// Gives -1 for a missing key and for a value that is not a 32-bit integer, so a malformed reply
// shows up as a failed comparison and not as a null dereference.
std::int32_t intOf(const ChannelValue &map, const char *key)
{
    const ChannelValue *value = core::FindMapValue(map, key);
    const std::int32_t *number = value ? value->get<std::int32_t>() : nullptr;
    return number ? *number : -1;
}

class CaptureOverlayTest : public ::testing::Test {
protected:
    // The hot-key calls are replaced before Create, which registers the hot key, so these tests
    // take no real key from the desktop. The engine pointer is filled through stubFactory and is
    // read only after Create has succeeded. A failed assertion here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        systemCalls().registerHotKey = [](HWND, int, UINT, UINT) { return TRUE; };
        systemCalls().unregisterHotKey = [](HWND, int) { return TRUE; };
        window = std::make_unique<EngineWindow>(EngineProject{}, stubFactory({}, &engine));
        ASSERT_TRUE(window->Create(L"\u6816\u6728\u90bb\u91cc", 700, 100, 640, 400));
        app = std::make_unique<AppSide>(engine->appMessenger());
        // The main window shows itself with the first frame, which arrives only while messages are
        // pumped.
        ASSERT_TRUE(pumpUntil([this] { return IsWindowVisible(window->GetHandle()); }));
        view = engine->view()->GetNativeWindow();
    }

    // The app side uses the engine's messenger, so it has to go before the window that holds the
    // engine.
    void TearDown() override
    {
        app.reset();
        window.reset();
    }

    // For calls that may be refused. No answer at all becomes an error with the code "none", so a
    // test that expects "ARGUMENT" or "CAPTURE_WINDOW" fails on the code and never reads an empty
    // optional.
    core::MethodReply reply(const std::string &method, ChannelValue arguments = {})
    {
        return app->call("velmora/window", method, std::move(arguments)).value_or(core::ReplyError{"none", "", {}});
    }

    SystemCallsGuard guard;
    StubEngine *engine = nullptr;
    std::unique_ptr<EngineWindow> window;
    std::unique_ptr<AppSide> app;
    HWND view = nullptr;
};

} // namespace

TEST_F(CaptureOverlayTest, CapturesTheScreenWithItsWindows)
{
    HWND colour = makeColourWindow();
    pumpFor(300);
    const ChannelValue capture = app->success("velmora/window", "captureScreen");
    const std::int32_t left = intOf(capture, "left"), top = intOf(capture, "top");
    const std::int32_t width = intOf(capture, "width"), height = intOf(capture, "height");
    // The origin is negative when a monitor lies left of the primary one. That is why left and top
    // are subtracted from each screen position compared below.
    EXPECT_EQ(left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(height, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    const auto *pixels = core::FindMapValue(capture, "pixels")->get<core::ChannelBytes>();
    ASSERT_TRUE(pixels);
    // Four bytes a pixel and no padding between rows: 1920 x 1080 needs 8294400 bytes. The
    // assertion also keeps the indexing further down within the buffer.
    ASSERT_EQ(pixels->size(), std::size_t(width) * std::size_t(height) * 4);
    bool opaque = true;
    // Alpha is the fourth byte, so the loop visits 3, 7, 11 and so on, and stops at the first
    // wrong one to report a single failure.
    for (std::size_t alpha = 3; alpha < pixels->size() && opaque; alpha += 4)
        opaque = (*pixels)[alpha] == 255;
    EXPECT_TRUE(opaque) << "every alpha byte is 255";

    // The colour window is first (topmost) among "windows", relative to the virtual screen.
    const auto *windows = core::FindMapValue(capture, "windows")->get<core::ChannelList>();
    ASSERT_TRUE(windows && !windows->empty());
    // With a virtual screen that starts at x -1920, the left edge 140 would be listed as 2060; the
    // width and height stay 400 and 300.
    const ChannelMap expected{{"left", std::int32_t(kColourArea.left - left)},
                              {"top", std::int32_t(kColourArea.top - top)},
                              {"width", std::int32_t(kColourArea.right - kColourArea.left)},
                              {"height", std::int32_t(kColourArea.bottom - kColourArea.top)}};
    EXPECT_EQ(windows->front(), ChannelValue(expected));
    bool mainListed = false;
    RECT main{};
    GetWindowRect(window->GetHandle(), &main);
    for (const ChannelValue &listed : *windows)
        mainListed = mainListed || (intOf(listed, "left") == main.left - left && intOf(listed, "top") == main.top - top);
    EXPECT_TRUE(mainListed) << "the main window is not left out";

    // Its pixels, blue, green, red, 255, top row first.
    const std::size_t at =
        (std::size_t(kColourArea.top + 50 - top) * std::size_t(width) + std::size_t(kColourArea.left + 50 - left)) * 4;
    // The offset points 50 pixels inside the corner, at screen position (190, 170). With the
    // origin at (0, 0) and a width of 1920 it is (170 * 1920 + 190) * 4 = 1306360.
    EXPECT_EQ((*pixels)[at], GetBValue(kColour));
    EXPECT_EQ((*pixels)[at + 1], GetGValue(kColour));
    EXPECT_EQ((*pixels)[at + 2], GetRValue(kColour));
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(intOf(capture, "cursor_x"), cursor.x - left);
    EXPECT_TRUE(saveCapturePng(capture, L"capture"));
    DestroyWindow(colour);
}

TEST_F(CaptureOverlayTest, OverlayCarriesTheViewAndGivesItBack)
{
    HWND colour = makeColourWindow();
    SetForegroundWindow(colour);
    pumpFor(200);
    // Windows may refuse SetForegroundWindow, so the window really in front is noted here and
    // compared again after the exit.
    HWND before = GetForegroundWindow();

    // A width of zero is refused before any overlay is made. The missing "left" and "top" are not
    // the reason: the last fixture test enters without them.
    const auto noWidth = reply("enterCapture", ChannelMap{{"width", std::int32_t(0)}, {"height", std::int32_t(100)}});
    ASSERT_TRUE(std::holds_alternative<core::ReplyError>(noWidth));
    EXPECT_EQ(std::get<core::ReplyError>(noWidth).code, "ARGUMENT");
    EXPECT_EQ(window->captureOverlay(), nullptr);

    const ChannelMap area{{"left", std::int32_t(0)},
                          {"top", std::int32_t(0)},
                          {"width", std::int32_t(GetSystemMetrics(SM_CXSCREEN))},
                          {"height", std::int32_t(GetSystemMetrics(SM_CYSCREEN))}};
    EXPECT_EQ(app->success("velmora/window", "enterCapture", area), ChannelValue());
    CaptureOverlay *overlay = window->captureOverlay();
    ASSERT_TRUE(overlay);
    // The bare handle outlives the overlay object, so IsWindow can be asked about it after the
    // exit.
    HWND covering = overlay->window();
    EXPECT_EQ(GetParent(view), covering) << "the view is in the overlay";
    EXPECT_FALSE(IsWindowVisible(covering)) << "hidden until presented";
    const auto second = reply("enterCapture", area);
    ASSERT_TRUE(std::holds_alternative<core::ReplyError>(second));
    EXPECT_EQ(std::get<core::ReplyError>(second).code, "CAPTURE_WINDOW");
    EXPECT_EQ(window->captureOverlay(), overlay) << "the first overlay stays";
    // While the overlay is there, the main window's size changes leave the view alone.
    RECT viewRect{};
    GetClientRect(view, &viewRect);
    EXPECT_EQ(viewRect.right, GetSystemMetrics(SM_CXSCREEN));
    // A layout pass in the main window would shrink the view here. SendMessageW returns after the
    // message is handled, so the view can be measured at once.
    SendMessageW(window->GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100));
    GetClientRect(view, &viewRect);
    EXPECT_EQ(viewRect.right, GetSystemMetrics(SM_CXSCREEN));

    EXPECT_EQ(app->success("velmora/window", "presentCapture"), ChannelValue());
    // The reply to presentCapture comes before the overlay is visible; the frame that shows it
    // needs the message loop.
    ASSERT_TRUE(pumpUntil([covering] { return IsWindowVisible(covering); })) << "shown with the next frame";
    pumpFor(300);
    EXPECT_EQ(GetForegroundWindow(), covering);
    EXPECT_TRUE(saveCapturePng(app->success("velmora/window", "captureScreen"), L"overlay"));

    // Alt+F4: the app is told, the overlay stays.
    SendMessageW(covering, WM_CLOSE, 0, 0);
    ASSERT_TRUE(pumpUntil([this] { return !app->received("velmora/window").empty(); }));
    // Pumping on after the first call gives a duplicate time to arrive, which the exact count
    // below would catch.
    pumpFor(100);
    ASSERT_EQ(app->received("velmora/window").size(), 1u);
    EXPECT_EQ(app->received("velmora/window")[0].method, "screenshotCancelled");
    // Closing only notifies; the overlay goes when the app answers with exitCapture.
    EXPECT_TRUE(IsWindow(covering));
    EXPECT_EQ(window->captureOverlay(), overlay);

    EXPECT_EQ(app->success("velmora/window", "exitCapture"), ChannelValue());
    EXPECT_EQ(window->captureOverlay(), nullptr);
    EXPECT_FALSE(IsWindow(covering));
    // Destroying a window destroys its children, so the view must have moved back before the
    // overlay went.
    EXPECT_EQ(GetParent(view), window->GetHandle()) << "the view is back";
    RECT client{};
    GetClientRect(window->GetHandle(), &client);
    GetClientRect(view, &viewRect);
    EXPECT_EQ(viewRect.right, client.right);
    EXPECT_EQ(viewRect.bottom, client.bottom);
    pumpFor(200);
    EXPECT_EQ(GetForegroundWindow(), before) << "the earlier foreground window is in front again";
    // A second exit is harmless.
    EXPECT_EQ(app->success("velmora/window", "exitCapture"), ChannelValue());
    DestroyWindow(colour);
}

TEST_F(CaptureOverlayTest, FarEdgesAndTheMainWindowGoing)
{
    // 0x7FFFFFF0 + 100 is 2147483732, past the 32-bit maximum of 2147483647, so the right edge
    // cannot be represented. The size itself is valid, hence "CAPTURE_WINDOW" and not "ARGUMENT".
    const auto farEdge = reply("enterCapture", ChannelMap{{"left", std::int32_t(0x7FFFFFF0)},
                                                     {"width", std::int32_t(100)},
                                                     {"height", std::int32_t(100)}});
    ASSERT_TRUE(std::holds_alternative<core::ReplyError>(farEdge));
    EXPECT_EQ(std::get<core::ReplyError>(farEdge).code, "CAPTURE_WINDOW");

    ASSERT_EQ(app->success("velmora/window", "enterCapture",
                           ChannelMap{{"width", std::int32_t(300)}, {"height", std::int32_t(200)}}),
              ChannelValue());
    HWND covering = window->captureOverlay()->window();
    // The main window going takes the overlay with it; the view returns first.
    app.reset();
    // No exitCapture comes first: the main window has to clean up an overlay that is still active.
    window->Destroy();
    EXPECT_FALSE(IsWindow(covering));
}

// velmora.exe's stand-in app answers the hot key as the app does: capture, enter, present,
// and two seconds later exit.
TEST(StandInApp, TheHotKeyShowsTheOverlayForTwoSeconds)
{
    ChildProcess program;
    ASSERT_TRUE(program.start(velmoraExecutable(), {}));
    HWND main = program.waitForMainWindow(20000);
    ASSERT_TRUE(main);
    // FindWindowW searches the windows of all processes, so a match counts only if it belongs to
    // the started program.
    const auto overlayOfProgram = [&program]() -> HWND {
        HWND found = FindWindowW(CaptureOverlay::kClassName, nullptr);
        DWORD owner = 0;
        if (found)
            GetWindowThreadProcessId(found, &owner);
        return found && owner == program.processId() ? found : nullptr;
    };
    // The message is posted with the hot key's id, so the test does not depend on the program
    // having obtained the real key.
    PostMessageW(main, WM_HOTKEY, 0x5645, 0);
    HWND overlay = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            overlay = overlayOfProgram();
            return overlay && IsWindowVisible(overlay);
        },
        5000))
        << "the overlay is shown";
    const ULONGLONG shown = GetTickCount64();
    EXPECT_TRUE(pumpUntil([&] { return !overlayOfProgram(); }, 6000)) << "and goes again";
    // The clock starts when this process notices the overlay, a little after it appeared, so the
    // lower limit is 1500 ms and not the full two seconds.
    EXPECT_GE(GetTickCount64() - shown, 1500u);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(10000), std::optional<DWORD>(0));
}
