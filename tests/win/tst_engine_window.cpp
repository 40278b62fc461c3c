// The main window: its engine's set-up and tear-down orders, forwarded links, activation, the
// screenshot hot key and the browser-login channel.
#include "core/sign_in_link.h"
#include "engine_window.h"
#include "plugins.h"
#include "single_instance.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velmora::runner;
using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;

namespace {

const std::string kPrefix(core::kSignInLinkPrefix);

struct HotKeyCall {
    HWND window;
    int id;
    UINT modifiers;
    UINT key;
};

// The hot-key replacements and the stub engine write into one log, so a test can compare the order
// of steps taken by different parts with a single list.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pending link is shared by the whole process; taking it discards what an earlier test
        // may have left.
        core::PendingLoginLink::take();
        // hotKeyFree is read at the moment of the call, so a test can change the outcome between
        // two create() calls.
        systemCalls().registerHotKey = [this](HWND window, int id, UINT modifiers, UINT key) {
            hotKeys.push_back({window, id, modifiers, key});
            log.push_back("register hot key");
            return hotKeyFree;
        };
        systemCalls().unregisterHotKey = [this](HWND, int id) {
            log.push_back("unregister hot key " + std::to_string(id));
            return TRUE;
        };
        options.onEvent = [this](const std::string &event) {
            // Whether the window still carries the property when the engine sees the event.
            const bool property =
                window && window->GetHandle() && GetPropW(window->GetHandle(), kMainWindowProperty);
            // Events logged while the window carries the property end in " +property", so the log
            // also shows when the property is set and removed. The hot-key lines come from the
            // replacements above and never have the ending.
            log.push_back(event + (property ? " +property" : ""));
        };
    }

    // Replacing the window destroys the previous engine, so the old app side is dropped first. The
    // options have to be set before this call. On failure app stays null.
    bool create()
    {
        app.reset();
        window = std::make_unique<EngineWindow>(EngineProject{}, stubFactory(options, &engine));
        if (!window->Create(L"\u6816\u6728\u90bb\u91cc", 10, 10, 640, 360))
            return false;
        app = std::make_unique<AppSide>(engine->appMessenger());
        return true;
    }

    // WM_COPYDATA has to be sent, not posted: the structure and the bytes need to last only until
    // SendMessageW returns. The result is the window's answer, 1 for an accepted link and 0 for a
    // refused one.
    LRESULT copyData(ULONG_PTR tag, const void *bytes, DWORD size)
    {
        COPYDATASTRUCT data{tag, size, const_cast<void *>(bytes)};
        return SendMessageW(window->GetHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    // The app side goes before the engine whose messenger it uses.
    void TearDown() override
    {
        app.reset();
        window.reset();
    }

    SystemCallsGuard guard;
    std::vector<std::string> log;
    std::vector<HotKeyCall> hotKeys;
    BOOL hotKeyFree = TRUE;
    StubEngineOptions options;
    StubEngine *engine = nullptr;
    std::unique_ptr<EngineWindow> window;
    std::unique_ptr<AppSide> app;
};

} // namespace

TEST_F(MainWindow, ContentIsSetUpInOrderAndShownWithTheFirstFrame)
{
    ASSERT_TRUE(create());
    std::vector<std::string> expected;
    // The registrar entries have no ending: the plugins are registered before the window gets its
    // property, and the channel handlers after.
    for (const auto plugin : kMainEnginePlugins)
        expected.push_back("registrar " + std::string(plugin));
    expected.insert(expected.end(),
                    {"handler velmora/browser_login set +property", "handler velmora/window set +property",
                     "register hot key", "next-frame callback +property", "redraw +property"});
    // Compared before any message is pumped, so "frame" cannot be in the log yet; it is the last
    // entry once the window shows.
    EXPECT_EQ(log, expected);
    ASSERT_EQ(hotKeys.size(), 1u);
    EXPECT_EQ(hotKeys[0].window, window->GetHandle());
    EXPECT_EQ(hotKeys[0].id, 0x5645);
    // MOD_NOREPEAT keeps a held key from sending a stream of hot-key messages.
    EXPECT_EQ(hotKeys[0].modifiers, UINT(MOD_ALT | MOD_NOREPEAT));
    EXPECT_EQ(hotKeys[0].key, 0x41u);
    EXPECT_TRUE(window->hotKeyRegistered());
    EXPECT_EQ(GetParent(engine->view()->GetNativeWindow()), window->GetHandle());

    EXPECT_FALSE(IsWindowVisible(window->GetHandle())) << "hidden until the first frame";
    EXPECT_TRUE(pumpUntil([this] { return IsWindowVisible(window->GetHandle()); }));
    EXPECT_EQ(log.back(), "frame +property");
}

TEST_F(MainWindow, CreationFailsWithoutAnEngineOrAView)
{
    // The first round fails because the engine does not start, the second because a running engine
    // has no view. Both must leave no window that mainWindowOf can find.
    for (const bool startsEngine : {false, true}) {
        SCOPED_TRACE(startsEngine);
        options.startsEngine = startsEngine;
        options.makesView = false;
        EXPECT_FALSE(create());
        EXPECT_FALSE(mainWindowOf(GetCurrentProcessId())) << "no window carries the property";
    }
    // With an empty factory there is nothing to make an engine from, and Create reports that by
    // returning false.
    EngineWindow noFactory(EngineProject{}, {});
    EXPECT_FALSE(noFactory.Create(L"a", 0, 0, 100, 100));
}

TEST_F(MainWindow, ContentIsTornDownInOrderOnce)
{
    // Both ways of closing must give the same list. As whole logs are compared, a teardown that
    // ran twice would fail through its repeated entries.
    for (const bool byUser : {false, true}) {
        SCOPED_TRACE(byUser ? "closed by the user" : "destroyed");
        ASSERT_TRUE(create());
        pumpUntil([this] { return IsWindowVisible(window->GetHandle()); });
        // The engine's messenger goes with the window, so the app side is dropped before either
        // way of closing.
        app.reset();
        log.clear();
        if (byUser)
            SendMessageW(window->GetHandle(), WM_CLOSE, 0, 0);
        else
            window->Destroy();
        // No entry ends in " +property", so the property is gone before the first handler is
        // removed. The number 22085 is the hot-key id 0x5645 in decimal.
        EXPECT_EQ(log, (std::vector<std::string>{"handler velmora/browser_login removed", "redraw",
                                                 "unregister hot key 22085", "handler velmora/window removed",
                                                 "controller released"}));
        EXPECT_FALSE(window->GetHandle());
        EXPECT_FALSE(mainWindowOf(GetCurrentProcessId()));
        EXPECT_FALSE(window->hotKeyRegistered());
        window.reset();
    }
}

TEST_F(MainWindow, ForwardedLinksAreCheckedKeptAndAnnounced)
{
    ASSERT_TRUE(create());
    // The prefix counts towards the length: this link is exactly 512 bytes and is accepted below,
    // while the one of 600 is refused.
    const std::string longest = kPrefix + std::string(512 - kPrefix.size(), 'b');
    const std::string tooLong = kPrefix + std::string(600 - kPrefix.size(), 'a');
    // The explicit length of 3 keeps the zero byte inside the string; without it the text would
    // end after "a".
    const std::string withNul = kPrefix + std::string("a\0b", 3);
    EXPECT_EQ(copyData(core::kForwardedLinkTag, tooLong.data(), DWORD(tooLong.size())), 0);
    EXPECT_EQ(copyData(core::kForwardedLinkTag, withNul.data(), DWORD(withNul.size())), 0);
    // A well-formed link under another tag is not taken as a link. The two calls after it pass no
    // bytes and no structure at all.
    EXPECT_EQ(copyData(0x4D424C48, longest.data(), DWORD(longest.size())), 0);
    EXPECT_EQ(copyData(core::kForwardedLinkTag, nullptr, DWORD(longest.size())), 0);
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_COPYDATA, 0, 0), 0);
    // Gives a wrongly sent announcement time to arrive before the list is checked for being empty.
    pumpFor(50);
    EXPECT_TRUE(app->received("velmora/browser_login").empty());
    EXPECT_EQ(core::PendingLoginLink::take(), "");

    const std::string first = kPrefix + "first";
    EXPECT_EQ(copyData(core::kForwardedLinkTag, first.data(), DWORD(first.size())), 1);
    EXPECT_EQ(copyData(core::kForwardedLinkTag, longest.data(), DWORD(longest.size())), 1);
    // Each accepted link is announced, even one that replaces a link not yet taken. The
    // announcement has no arguments; the app fetches the link with "take".
    EXPECT_TRUE(pumpUntil([this] { return app->received("velmora/browser_login").size() == 2; }));
    for (const auto &call : app->received("velmora/browser_login")) {
        EXPECT_EQ(call.method, "available");
        EXPECT_TRUE(call.arguments.isNull());
    }
    // A later link replaces one not taken; each is handed out once.
    EXPECT_EQ(app->success("velmora/browser_login", "take"), core::ChannelValue(longest));
    EXPECT_EQ(app->success("velmora/browser_login", "take"), core::ChannelValue(""));
    const auto other =
        app->call("velmora/browser_login", "verifyPeer",
                  core::ChannelMap{{"local_port", std::int32_t(49177)}, {"peer_port", std::int32_t(50123)}});
    ASSERT_TRUE(other);
    // A pair of ports without a connection is an ordinary false answer, not an error reply.
    EXPECT_EQ(*other, core::MethodReply(core::ReplySuccess{false})) << "no such connection";
}

TEST_F(MainWindow, MessagesMeetTheEngineInOrder)
{
    // The plugins claim the copy-data and hot-key messages whenever they are shown them.
    std::vector<UINT> shown;
    options.topLevelHook = [&shown](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        shown.push_back(message);
        // The hook answers 7, which neither accepting (1) nor refusing (0) a link returns, so the
        // result tells who handled a message.
        if (message == WM_COPYDATA || message == WM_HOTKEY)
            return 7;
        return std::nullopt;
    };
    ASSERT_TRUE(create());
    const std::string link = kPrefix + "x";
    // Creating the window already sent messages through the hook; only those that follow matter
    // here.
    shown.clear();
    EXPECT_EQ(copyData(core::kForwardedLinkTag, link.data(), DWORD(link.size())), 1)
        << "copy-data comes first";
    // The engine does not even see the message, so a plugin cannot swallow a forwarded link.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), UINT(WM_COPYDATA)), 0);
    // The order is reversed for the hot key: once the engine has answered, the window does not
    // call the app.
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_HOTKEY, 0x5645, 0), 7);
    pumpFor(50);
    EXPECT_TRUE(app->received("velmora/window").empty()) << "the engine had the hot key first";
}

TEST_F(MainWindow, ActivationShowsAndRestoresTheWindow)
{
    ASSERT_TRUE(create());
    HWND handle = window->GetHandle();
    pumpUntil([handle] { return IsWindowVisible(handle); });

    ShowWindow(handle, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(handle));
    // The message is sent, so the window has reacted by the time the call returns and its state
    // can be read without pumping.
    EXPECT_EQ(SendMessageW(handle, ActivationMessage(), 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_EQ(GetForegroundWindow(), handle);

    ShowWindow(handle, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(handle));
    SendMessageW(handle, ActivationMessage(), 0, 0);
    // A minimized window still counts as visible, so showing it is not enough; it has to be
    // restored as well.
    EXPECT_FALSE(IsIconic(handle));
    EXPECT_TRUE(IsWindowVisible(handle));
}

TEST_F(MainWindow, ScreenshotHotKey)
{
    ASSERT_TRUE(create());
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_HOTKEY, 0x5645, MAKELPARAM(MOD_ALT, 0x41)), 0);
    // The id decides: a hot-key message with another id is ignored, which the count of one call
    // below confirms.
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_HOTKEY, 0x1234, 0), 0);
    EXPECT_TRUE(pumpUntil([this] { return !app->received("velmora/window").empty(); }));
    pumpFor(50);
    const auto calls = app->received("velmora/window");
    ASSERT_EQ(calls.size(), 1u) << "one press, one call; another id none";
    EXPECT_EQ(calls[0].method, "screenshotHotkey");
    // The same name serves both directions: from the window it reports a press, from the app it
    // asks whether the key is registered.
    EXPECT_EQ(app->success("velmora/window", "screenshotHotkey"), core::ChannelValue(true));

    // Taken by another program: no registration, and the app learns it.
    app.reset();
    window.reset();
    // Set before create(), because the key is registered while the window's content is set up. A
    // refused key does not make the creation fail.
    hotKeyFree = FALSE;
    ASSERT_TRUE(create());
    EXPECT_FALSE(window->hotKeyRegistered());
    EXPECT_EQ(app->success("velmora/window", "screenshotHotkey"), core::ChannelValue(false));
    app.reset();
    log.clear();
    window->Destroy();
    for (const std::string &line : log)
        EXPECT_EQ(line.find("unregister hot key"), std::string::npos) << "nothing to unregister";
}

TEST(MainWindowSystem, AltATakenElsewhereLeavesTheKeyUnregistered)
{
    // The hot-key calls are not replaced in this test, so it meets the real system-wide
    // registration.
    SystemCallsGuard guard;
    HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(other);
    // A key combination can have only one holder. If this fails, someone else already has the key
    // and the test could prove nothing.
    if (!RegisterHotKey(other, 1, MOD_ALT | MOD_NOREPEAT, 0x41))
        GTEST_SKIP() << "this desktop does not hand out Alt+A";
    StubEngine *engine = nullptr;
    {
        // The block ends this window before the key is released below. The app side is declared
        // after the window and so is destroyed before it.
        EngineWindow window(EngineProject{}, stubFactory({}, &engine));
        ASSERT_TRUE(window.Create(L"a", 0, 0, 200, 200));
        EXPECT_FALSE(window.hotKeyRegistered());
        AppSide app(engine->appMessenger());
        EXPECT_EQ(app.success("velmora/window", "screenshotHotkey"),
                  velmora::runner::core::ChannelValue(false));
    }
    UnregisterHotKey(other, 1);
    {
        EngineWindow window(EngineProject{}, stubFactory({}, &engine));
        ASSERT_TRUE(window.Create(L"a", 0, 0, 200, 200));
        // A new window gets the key as soon as the other holder has let it go, so the earlier
        // refusal left nothing behind.
        EXPECT_TRUE(window.hotKeyRegistered()) << "free again";
    }
    DestroyWindow(other);
}

TEST_F(MainWindow, FontChangesReachTheEngine)
{
    ASSERT_TRUE(create());
    log.clear();
    SendMessageW(window->GetHandle(), WM_FONTCHANGE, 0, 0);
    // The full log is compared, so one font change must cause exactly one reload and no other
    // engine event.
    EXPECT_EQ(log, (std::vector<std::string>{"fonts reloaded +property"}));
}
