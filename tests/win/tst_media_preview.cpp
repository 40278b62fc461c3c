// The media preview window: its own engine, the selection handed over once that engine is
// ready, its place beside the main window, and its closing and reopening.
#include "core/channel_codec.h"
#include "core/desktop_rules.h"
#include "engine_window.h"
#include "media_preview_window.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

using namespace velmora::runner;
using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;
using core::ChannelMap;
using core::ChannelValue;

namespace {

// The preview engine's app end, on its messenger only: it dies with that engine, so nothing
// of it needs removing when the window closes.
struct PreviewApp {
    // The list is shared rather than owned outright because the handler below keeps its own copy.
    // The handler stays on the messenger after this object has gone out of scope, so it must not
    // depend on the object's lifetime.
    std::shared_ptr<std::vector<core::MethodCall>> shown = std::make_shared<std::vector<core::MethodCall>>();
    BinaryMessenger *messenger = nullptr;

    // The messenger is held as a plain pointer into the engine, so `call` may be used only while
    // that engine lives.
    explicit PreviewApp(StubEngine *engine) : messenger(engine->appMessenger())
    {
        // The capture copies the shared pointer and not `this`, which would dangle once the test's
        // local PreviewApp ends before the window does.
        messenger->SetMessageHandler("velmora/window", [shown = shown](const core::ChannelBytes &message,
                                                                     BinaryMessenger::Reply reply) {
            // A message that does not decode adds nothing to the list but is still answered with
            // success, so the sender is not left waiting.
            if (auto call = core::ChannelCodec::decodeMethodCall(message))
                shown->push_back(std::move(*call));
            reply(core::ChannelCodec::encodeReply(core::ReplySuccess{}));
        });
    }

    // The reply to `method`, waited for; `whenAnswered` runs as it arrives.
    std::optional<core::MethodReply> call(const std::string &method, ChannelValue arguments = {},
                                          std::function<void()> whenAnswered = {})
    {
        // The slot lives on the heap and the callback shares it, because pumpUntil can give up
        // first and a late reply would then write into a finished stack frame.
        auto reply = std::make_shared<std::optional<core::MethodReply>>();
        messenger->Send("velmora/window", core::ChannelCodec::encodeMethodCall({method, std::move(arguments)}),
                        [reply, whenAnswered](const core::ChannelBytes &bytes) {
                            // The callback runs before the slot is filled. The pump loop below
                            // ends only on a filled slot, so whatever `whenAnswered` samples is
                            // the state at the moment of the reply.
                            if (whenAnswered)
                                whenAnswered();
                            *reply = core::ChannelCodec::decodeReply(bytes);
                        });
        pumpUntil([reply] { return reply->has_value(); });
        // The result is empty when no reply came within the wait, so a plain ASSERT_TRUE on a call
        // checks that an answer arrived at all, not that it was a success.
        return *reply;
    }
};

class MediaPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both hot-key calls are stubbed to succeed, which keeps the tests off the session's real
        // hot keys.
        systemCalls().registerHotKey = [](HWND, int, UINT, UINT) { return TRUE; };
        systemCalls().unregisterHotKey = [](HWND, int) { return TRUE; };
        // One monitor whose work area ends at the main window's right edge.
        systemCalls().monitorInfo = [](HMONITOR, MONITORINFO *info) {
            info->rcMonitor = RECT{0, 0, 1600, 900};
            info->rcWork = RECT{0, 0, 1600, 860};
            return TRUE;
        };
        // At 96 DPI logical units equal pixels, so the coordinates given to Create can be compared
        // directly with window rectangles.
        systemCalls().monitorDpi = [](HMONITOR) { return UINT(96); };
        StubEngineOptions options;
        options.onEvent = [this](const std::string &event) { events.push_back(event); };
        // The same factory builds the main and the preview engine and tells them apart by entry
        // point alone.
        window = std::make_unique<EngineWindow>(
            EngineProject{}, [this, options](int width, int height, const EngineProject &project)
                                 -> std::unique_ptr<EngineViewController> {
                StubEngineOptions made = options;
                // The flag is read through `this` at each call, so a test can make the next
                // preview fail while the main engine is already running. The change is made on a
                // copy of the options and does not carry over to later engines.
                made.makesView = !(failPreview && project.entrypoint == kPreviewEntrypoint);
                auto engine = std::make_unique<StubEngine>(width, height, project, made);
                (project.entrypoint == kPreviewEntrypoint ? previewEngine : mainEngine) = engine.get();
                return engine;
            });
        // Left edge 800 plus width 800 gives a right edge of 1600, exactly where the stubbed work
        // area ends, so no room is left on that side.
        ASSERT_TRUE(window->Create(L"main", 800, 100, 800, 600));
        app = std::make_unique<AppSide>(mainEngine->appMessenger());
        ASSERT_TRUE(pumpUntil([this] { return IsWindowVisible(window->GetHandle()); }));
    }

    void TearDown() override
    {
        // The app side goes first because it was built on the main engine's messenger, which goes
        // with the window.
        app.reset();
        window.reset();
    }

    core::MethodReply reply(const std::string &method, ChannelValue arguments = {})
    {
        // A missing reply becomes an error with the code "none", so a timeout fails the comparison
        // of codes instead of reading an empty optional.
        return app->call("velmora/window", method, std::move(arguments)).value_or(core::ReplyError{"none", "", {}});
    }

    // Looked up anew on each call, since the preview object can be absent and a reopened preview
    // has another handle.
    HWND previewHandle() { return window->previewWindow() ? window->previewWindow()->GetHandle() : nullptr; }

    SystemCallsGuard guard;
    StubEngine *mainEngine = nullptr;
    StubEngine *previewEngine = nullptr;
    bool failPreview = false;
    // Both engines append to this one list, so the order of entries is the order in which things
    // happened across them.
    std::vector<std::string> events;
    std::unique_ptr<EngineWindow> window;
    std::unique_ptr<AppSide> app;
};

std::wstring titleOf(HWND window)
{
    // Titles longer than 63 characters would be cut, as the last place holds the terminator.
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    return title;
}

} // namespace

TEST_F(MediaPreview, TheNewestSelectionWaitsForReady)
{
    const ChannelMap first{{"name", "a.jpg"}, {"index", std::int32_t(1)}};
    const ChannelMap second{{"name", "\u5199\u771f.mp4"}, {"index", std::int32_t(2)}, {"items", core::ChannelList{1.5}}};
    // Dropping what the main engine logged during SetUp means that the search below can find only
    // the preview engine's registrations.
    events.clear();
    EXPECT_EQ(app->success("velmora/window", "openMediaPreview", first), ChannelValue());
    ASSERT_TRUE(previewEngine);
    EXPECT_EQ(previewEngine->project().entrypoint, "mediaPreviewMain");
    const auto video = std::find(events.begin(), events.end(), "registrar VideoPlaybackPlugin");
    ASSERT_NE(video, events.end());
    EXPECT_EQ(*(video + 1), "registrar SharingPlugin") << "video playback, then sharing";
    // The handler is installed only now, after the first selection was already accepted. The
    // second request then replaces that selection while the engine is still not ready.
    PreviewApp preview(previewEngine);
    EXPECT_EQ(app->success("velmora/window", "openMediaPreview", second), ChannelValue());
    // The title follows the newest selection at once; only the message to the preview's app waits
    // for ready.
    EXPECT_EQ(titleOf(previewHandle()), L"\u5199\u771f.mp4");
    pumpFor(200);
    EXPECT_TRUE(preview.shown->empty()) << "nothing is shown before ready";

    ASSERT_TRUE(preview.call("ready"));
    ASSERT_TRUE(pumpUntil([&preview] { return !preview.shown->empty(); }));
    // The first show has arrived by now. Pumping on gives a second, unwanted one time to turn up
    // before the count is checked.
    pumpFor(200);
    ASSERT_EQ(preview.shown->size(), 1u) << "one show, the newest selection";
    // The whole map is compared, so the index and the nested list must come through along with the
    // name.
    EXPECT_EQ((*preview.shown)[0], (core::MethodCall{"show", second}));
    // Once ready, a selection goes at once.
    EXPECT_EQ(app->success("velmora/window", "openMediaPreview", first), ChannelValue());
    ASSERT_TRUE(pumpUntil([&preview] { return preview.shown->size() == 2; }));
    EXPECT_EQ((*preview.shown)[1], (core::MethodCall{"show", first}));

    // The main window's right edge is the work area's: the preview opens to its left.
    ASSERT_TRUE(pumpUntil([this] { return IsWindowVisible(previewHandle()); }));
    RECT main{}, placed{};
    GetWindowRect(window->GetHandle(), &main);
    GetWindowRect(previewHandle(), &placed);
    // The main window's left edge is 800 and the preview is 800 wide, so it spans 0 to 800. Its
    // top is 100 + 32 = 132.
    EXPECT_EQ(placed.right, main.left);
    EXPECT_EQ(placed.right - placed.left, 800);
    EXPECT_EQ(placed.top, main.top + 32);
    pumpFor(300);
    EXPECT_TRUE(saveCapturePng(app->success("velmora/window", "captureScreen"), L"preview"));

    // A minimised preview comes back for the next selection.
    ShowWindow(previewHandle(), SW_MINIMIZE);
    EXPECT_EQ(app->success("velmora/window", "openMediaPreview", ChannelMap{{"name", "c.png"}}), ChannelValue());
    EXPECT_FALSE(IsIconic(previewHandle()));
    EXPECT_EQ(titleOf(previewHandle()), L"c.png");
}

TEST_F(MediaPreview, CloseAnswersFirstAndReopeningStartsANewEngine)
{
    ASSERT_EQ(app->success("velmora/window", "openMediaPreview", ChannelMap{{"name", "a.jpg"}}), ChannelValue());
    // Handle and engine are noted now, because after the close neither can be reached through the
    // window any more.
    HWND first = previewHandle();
    StubEngine *firstEngine = previewEngine;
    {
        PreviewApp preview(firstEngine);
        ASSERT_TRUE(preview.call("ready"));
        ASSERT_TRUE(pumpUntil([&preview] { return preview.shown->size() == 1; }));
        // One pixel of RGBA is 1 x 1 x 4 = 4 bytes, which matches the stated width and height.
        EXPECT_EQ(preview.call("setClipboardImage", ChannelMap{{"rgba", core::ChannelBytes(4, 0xFF)},
                                                               {"width", std::int32_t(1)},
                                                               {"height", std::int32_t(1)}}),
                  (std::optional<core::MethodReply>(core::ReplySuccess{true})));
        // Missing image fields are answered with a success carrying false, not with an error
        // reply.
        EXPECT_EQ(preview.call("setClipboardImage", ChannelMap{}), (std::optional<core::MethodReply>(core::ReplySuccess{false})));
        EXPECT_EQ(preview.call("other"), (std::optional<core::MethodReply>(core::ReplyNotImplemented{})));
        bool windowThereAtReply = false;
        const auto closed = preview.call("close", {}, [&] { windowThereAtReply = IsWindow(first); });
        ASSERT_TRUE(closed);
        EXPECT_TRUE(windowThereAtReply) << "close is answered before the window goes";
    }
    // The window goes only as messages are pumped after the reply, hence the wait. PreviewApp has
    // already ended, while its handler still holds its share of the list.
    ASSERT_TRUE(pumpUntil([first] { return !IsWindow(first); }));
    ASSERT_TRUE(window->previewWindow()) << "the object stays with the main window";
    EXPECT_FALSE(window->previewWindow()->ready());
    EXPECT_TRUE(IsWindowVisible(window->GetHandle())) << "closing the preview does not end the program";

    // The old pointer is stale. Clearing it lets the check below prove that the factory ran again.
    previewEngine = nullptr;
    ASSERT_EQ(app->success("velmora/window", "openMediaPreview", ChannelMap{{"name", "b.jpg"}}), ChannelValue());
    ASSERT_TRUE(previewEngine) << "a new engine";
    PreviewApp again(previewEngine);
    pumpFor(200);
    EXPECT_TRUE(again.shown->empty()) << "the new engine must say ready again";
    ASSERT_TRUE(again.call("ready"));
    ASSERT_TRUE(pumpUntil([&again] { return again.shown->size() == 1; }));
    EXPECT_EQ((*again.shown)[0], (core::MethodCall{"show", ChannelMap{{"name", "b.jpg"}}}));

    EXPECT_EQ(app->success("velmora/window", "closeMediaPreview"), ChannelValue());
    // Closing from the main app drops the preview object itself, whereas the preview's own "close"
    // above left it in place.
    EXPECT_FALSE(window->previewWindow());
    // With no preview left, the same request still succeeds.
    EXPECT_EQ(app->success("velmora/window", "closeMediaPreview"), ChannelValue());
}

TEST_F(MediaPreview, RefusedSelectionsAndAFailedWindow)
{
    // The four refusals are no arguments, a bare string, a name that is not a string, and a map
    // without a name.
    for (const ChannelValue &bad : {ChannelValue(), ChannelValue("a.jpg"), ChannelValue(ChannelMap{{"name", std::int32_t(5)}}),
                                     ChannelValue(ChannelMap{{"title", "a.jpg"}})}) {
        const auto answer = reply("openMediaPreview", bad);
        ASSERT_TRUE(std::holds_alternative<core::ReplyError>(answer));
        EXPECT_EQ(std::get<core::ReplyError>(answer).code, "invalid_media");
    }
    // Refused arguments leave no preview object behind.
    EXPECT_FALSE(window->previewWindow());
    failPreview = true;
    const auto failed = reply("openMediaPreview", ChannelMap{{"name", "a.jpg"}});
    ASSERT_TRUE(std::holds_alternative<core::ReplyError>(failed));
    EXPECT_EQ(std::get<core::ReplyError>(failed).code, "window_failed");
    EXPECT_FALSE(window->previewWindow()) << "the next request starts from scratch";
    // The same request now succeeds, which shows that the failed attempt left nothing that blocks
    // a new one.
    failPreview = false;
    EXPECT_EQ(app->success("velmora/window", "openMediaPreview", ChannelMap{{"name", "a.jpg"}}), ChannelValue());
    // The main window going takes the preview with it.
    HWND preview = previewHandle();
    // Both pointers are reset here in TearDown's order. TearDown then resets empty pointers, which
    // does nothing.
    app.reset();
    window.reset();
    EXPECT_FALSE(IsWindow(preview));
}
