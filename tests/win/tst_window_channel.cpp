// The window channel's desktop methods, with the calls wine lacks (or that would open a
// browser) replaced by recorders; icons and thumbnails go through real GDI.
#include "engine_window.h"
#include "utf8.h"
#include "win_test_support.h"
#include "window_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace velmora::runner;
using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;
using core::ChannelBytes;
using core::ChannelList;
using core::ChannelMap;
using core::ChannelValue;

namespace {

// A taskbar list that records its overlay icons.
class FakeTaskbarList final : public ITaskbarList3 {
public:
    // The text is copied because the caller's pointer need not outlive the call, and hasText keeps
    // a null text apart from an empty one.
    struct Overlay {
        HWND window;
        HICON icon;
        std::wstring text;
        bool hasText;
    };
    std::vector<Overlay> overlays;
    // The result of HrInit, kept apart from creation so that a test can have a list that is handed
    // out but then fails to start.
    HRESULT initAnswer = S_OK;
    // The fixture holds the first reference. Nothing is deleted at zero, since the object is a
    // fixture member, so TearDown can compare the count with 1 to find a missing or surplus
    // Release.
    ULONG references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        // The comma expression clears the output pointer first and then returns the error, as COM
        // requires of a failed query.
        return *out = nullptr, E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE HrInit() override { return initAnswer; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND window, HICON icon, LPCWSTR text) override
    {
        overlays.push_back({window, icon, text ? text : L"", text != nullptr});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT *) override { return E_NOTIMPL; }
};

// The shell's image factory for one file: a 3 x 2 picture of known pixels.
class FakeImageFactory final : public IShellItemImageFactory {
public:
    // Entry i of asked and entry i of flags belong to the same GetImage call.
    std::vector<SIZE> asked;
    std::vector<SIIGBF> flags;
    HRESULT answer = S_OK;
    ULONG references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        return *out = nullptr, E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // The request is recorded before the failure check, so a failing call is counted too. On
    // success each call creates a new bitmap, which then belongs to the caller.
    HRESULT STDMETHODCALLTYPE GetImage(SIZE size, SIIGBF how, HBITMAP *bitmap) override
    {
        asked.push_back(size);
        flags.push_back(how);
        if (FAILED(answer))
            return answer;
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = 3;
        format.bmiHeader.biHeight = 2; // bottom-up, as the shell hands them out
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        *bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto *pixels = static_cast<std::uint8_t *>(bits);
        for (int i = 0; i < 6; ++i) {
            // Bottom row first in memory: pixel i of the bottom row is i, of the top row 3 + i.
            const int row = i / 3, column = i % 3;
            // The bottom row gets 0x10, 0x11, 0x12 and the top row 0x20, 0x21, 0x22, so the first
            // byte of a pixel tells both its row and its column. A picture left upside down would
            // show 0x10 where 0x20 is expected.
            const std::uint8_t value = std::uint8_t(row == 0 ? 0x10 + column : 0x20 + column);
            pixels[i * 4 + 0] = value;
            pixels[i * 4 + 1] = 0x40;
            pixels[i * 4 + 2] = 0x80;
            pixels[i * 4 + 3] = 0xFF;
        }
        return S_OK;
    }
};

// Runs a real window around a stub engine. Tests send method calls from the app's end of the
// channel and then look at what the replaced system calls recorded or at the reply.
class WindowChannel : public ::testing::Test {
protected:
    // The replacements go in before the window is created, so that whatever the window calls from
    // then on already reaches them.
    void SetUp() override
    {
        // Both hot key calls report success without asking the system, where another program might
        // hold the key.
        systemCalls().registerHotKey = [](HWND, int, UINT, UINT) { return TRUE; };
        systemCalls().unregisterHotKey = [](HWND, int) { return TRUE; };
        // An attempt is counted before it can fail, so taskbarsMade includes refused ones. AddRef
        // gives the caller a reference of its own, which it has to release.
        systemCalls().createTaskbarList = [this](ITaskbarList3 **list) {
            ++taskbarsMade;
            if (!taskbarAvailable)
                return *list = nullptr, REGDB_E_CLASSNOTREG;
            taskbar.AddRef();
            *list = &taskbar;
            return S_OK;
        };
        // The path is noted even when the shell is set not to know the file, so an empty
        // shellPaths proves that the shell was not asked at all.
        systemCalls().createImageFactory = [this](PCWSTR path, IShellItemImageFactory **factory) {
            shellPaths.push_back(path);
            if (!shellKnowsFile)
                return *factory = nullptr, E_FAIL;
            images.AddRef();
            *factory = &images;
            return S_OK;
        };
        // A null output buffer asks only for the length of the answer, so the fake supplies a
        // result and a character count but no text. A kind of string missing from telHandler is
        // answered as having no association.
        systemCalls().assocQueryString = [this](ASSOCF flags, ASSOCSTR what, PCWSTR protocol, PCWSTR,
                                                PWSTR out, DWORD *count) -> HRESULT {
            associations.push_back(what);
            EXPECT_EQ(flags, ASSOCF_IS_PROTOCOL);
            EXPECT_STREQ(protocol, L"tel");
            EXPECT_EQ(out, nullptr);
            const auto it = telHandler.find(what);
            if (it == telHandler.end())
                return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
            *count = it->second.second;
            return it->second.first;
        };
        // ShellExecute reports its outcome as a number dressed up as an HINSTANCE, with success
        // above 32, hence the cast of shellAnswer.
        systemCalls().shellExecute = [this](HWND owner, PCWSTR verb, PCWSTR file, PCWSTR parameters,
                                            PCWSTR folder, INT show) {
            EXPECT_EQ(owner, window->GetHandle());
            EXPECT_STREQ(verb, L"open");
            EXPECT_EQ(parameters, nullptr);
            EXPECT_EQ(folder, nullptr);
            EXPECT_EQ(show, SW_SHOWNORMAL);
            opened.push_back(file);
            return reinterpret_cast<HINSTANCE>(shellAnswer);
        };
        window = std::make_unique<EngineWindow>(EngineProject{}, stubFactory({}, &engine));
        // The assertion ends SetUp when creation fails, before the next line uses the engine
        // pointer that the stub factory fills in.
        ASSERT_TRUE(window->Create(L"a", 10, 10, 640, 360));
        app = std::make_unique<AppSide>(engine->appMessenger());
    }

    void TearDown() override
    {
        // The app side goes before the engine whose messenger it uses.
        app.reset();
        window.reset();
        EXPECT_EQ(taskbar.references, 1u) << "the taskbar list is released with the window";
        EXPECT_EQ(images.references, 1u) << "the image factory is released after use";
    }

    // For calls that must succeed: anything but a success reply is recorded as a test failure and
    // yields a null value.
    ChannelValue call(const std::string &method, ChannelValue arguments = {})
    {
        return app->success("velmora/window", method, std::move(arguments));
    }
    // For calls whose kind of reply is itself under test. If no reply arrives in time, an error
    // with the code "none" stands in, so std::get can still be applied to the result.
    core::MethodReply reply(const std::string &method, ChannelValue arguments = {})
    {
        return app->call("velmora/window", method, std::move(arguments))
            .value_or(core::ReplyError{"none", "", {}});
    }

    // Members are destroyed in reverse order, so the guard, declared first, outlives the window
    // and the app side.
    SystemCallsGuard guard;
    // Borrowed: the stub factory stores the address here and gives the engine itself away, so the
    // pointer must not be used once the window is gone.
    StubEngine *engine = nullptr;
    std::unique_ptr<EngineWindow> window;
    std::unique_ptr<AppSide> app;
    FakeTaskbarList taskbar;
    FakeImageFactory images;
    bool taskbarAvailable = true;
    bool shellKnowsFile = true;
    int taskbarsMade = 0;
    std::vector<std::wstring> shellPaths;
    // For each kind of string, the result and the character count to answer with. Empty means that
    // no program handles tel links.
    std::map<ASSOCSTR, std::pair<HRESULT, DWORD>> telHandler;
    std::vector<ASSOCSTR> associations;
    std::vector<std::wstring> opened;
    // Above 32, so opening succeeds unless a test lowers it.
    INT_PTR shellAnswer = 42;
};

// The pixels of an icon's colour bitmap as 32-bit BGRA, top row first.
std::vector<std::uint8_t> iconPixels(HICON icon, int size)
{
    // GetIconInfo creates copies of the colour and mask bitmaps, and both have to be deleted here
    // whatever GetDIBits returns.
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return {};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    // A negative height asks for the rows from the top down, so byte 0 belongs to the top left
    // pixel.
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 4);
    HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // An incomplete read gives an empty vector, which fails the caller's size check instead of
    // passing off zeros as pixels.
    if (lines != size)
        pixels.clear();
    return pixels;
}

// The path from GetTempPathW ends in a backslash, so a file name can be appended directly.
std::wstring temporaryFolder()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

} // namespace

TEST_F(WindowChannel, AnswersItsContractAndNothingElse)
{
    // "Flash" differs from a real method only in case, which shows that names are compared
    // exactly. The arguments are the same for each name and must not matter.
    for (const char *later :
         {"ready", "close", "show", "Flash", "captureScreen ", ""}) {
        SCOPED_TRACE(later);
        EXPECT_TRUE(
            std::holds_alternative<core::ReplyNotImplemented>(reply(later, ChannelMap{{"name", "a.jpg"}})));
    }
    // A known method answers on the same channel, so the refusals above come from the names and
    // not from a dead channel.
    EXPECT_EQ(call("screenshotHotkey"), ChannelValue(true));
}

TEST_F(WindowChannel, FlashForegroundAndExclusion)
{
    std::vector<FLASHWINFO> flashes;
    // The structure is copied, since the pointer is only good during the call.
    systemCalls().flashWindow = [&flashes](const FLASHWINFO *info) {
        flashes.push_back(*info);
        return TRUE;
    };
    EXPECT_TRUE(call("flash").isNull());
    ASSERT_EQ(flashes.size(), 1u);
    // In a 64-bit build the fields take 4 + 4 (padding) + 8 + 4 + 4 + 4 bytes, and 4 more bring
    // the size to a multiple of 8: 32.
    EXPECT_EQ(flashes[0].cbSize, 32u);
    EXPECT_EQ(flashes[0].hwnd, window->GetHandle());
    // With these flags the taskbar button flashes until the window comes to the foreground, so no
    // count is needed, and a timeout of 0 means the default blink rate.
    EXPECT_EQ(flashes[0].dwFlags, DWORD(FLASHW_TRAY | FLASHW_TIMERNOFG));
    EXPECT_EQ(flashes[0].uCount, 0u);
    EXPECT_EQ(flashes[0].dwTimeout, 0u);

    // The window must be on screen before it is brought to the foreground, or the next check could
    // fail for want of time.
    pumpUntil([this] { return IsWindowVisible(window->GetHandle()); });
    SetForegroundWindow(window->GetHandle());
    EXPECT_EQ(call("isForeground"), ChannelValue(true));
    // A second window of the same process takes the foreground, so the answer has to depend on the
    // window and not just on the process.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    EXPECT_EQ(call("isForeground"), ChannelValue(false));
    DestroyWindow(other);

    std::vector<DWORD> affinities;
    // Captured by reference, so changing it further down changes what the recorder answers.
    BOOL affinityAnswer = TRUE;
    systemCalls().setWindowDisplayAffinity = [&](HWND target, DWORD affinity) {
        EXPECT_EQ(target, window->GetHandle());
        affinities.push_back(affinity);
        return affinityAnswer;
    };
    EXPECT_EQ(call("excludeFromCapture", true), ChannelValue(true));
    EXPECT_EQ(call("excludeFromCapture", false), ChannelValue(true));
    // Only a boolean true excludes the window. A missing argument and the string "true" both count
    // as false, and the call still succeeds.
    EXPECT_EQ(call("excludeFromCapture"), ChannelValue(true));
    EXPECT_EQ(call("excludeFromCapture", "true"), ChannelValue(true));
    affinityAnswer = FALSE;
    EXPECT_EQ(call("excludeFromCapture", true), ChannelValue(false));
    // Five calls leave five entries. The last one was refused, yet it carried the same value as
    // the first, so only the reply tells them apart.
    EXPECT_EQ(affinities, (std::vector<DWORD>{0x11, WDA_NONE, WDA_NONE, WDA_NONE, 0x11}));
}

TEST_F(WindowChannel, WorkAreaInLogicalUnits)
{
    systemCalls().monitorInfo = [](HMONITOR, MONITORINFO *info) {
        info->rcWork = RECT{0, 0, 1920, 1040};
        return TRUE;
    };
    // 144 dpi is 1.5 times the base of 96, so 1920 becomes 1280 and 1040 becomes 693.33.
    systemCalls().windowDpi = [](HWND) { return UINT(144); };
    const ChannelValue area = call("workArea");
    const auto *values = area.get<ChannelList>();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 4u);
    std::vector<double> numbers;
    for (const ChannelValue &value : *values) {
        // Whole numbers such as 1280 must arrive as doubles too, not as integers.
        ASSERT_TRUE(value.is<double>());
        numbers.push_back(*value.get<double>());
    }
    EXPECT_DOUBLE_EQ(numbers[0], 0);
    EXPECT_DOUBLE_EQ(numbers[1], 0);
    EXPECT_DOUBLE_EQ(numbers[2], 1280);
    EXPECT_NEAR(numbers[3], 693.33, 0.01);
}

TEST_F(WindowChannel, BadgeBecomesTheTaskbarOverlay)
{
    ChannelBytes pixels(16 * 16 * 4, 0);
    // The channel carries RGBA while the icon holds BGRA, so 10 20 30 80 is expected back as 30 20
    // 10 80. The other 255 pixels stay fully transparent.
    pixels[0] = 0x10, pixels[1] = 0x20, pixels[2] = 0x30, pixels[3] = 0x80;
    const std::string text = "3 \xe6\x9d\xa1\xe6\x9c\xaa\xe8\xaf\xbb"; // 3 条未读
    EXPECT_TRUE(
        call("badge", ChannelMap{{"pixels", pixels}, {"size", std::int32_t(16)}, {"text", text}}).isNull());
    ASSERT_EQ(taskbar.overlays.size(), 1u);
    const auto &shown = taskbar.overlays[0];
    EXPECT_EQ(shown.window, window->GetHandle());
    ASSERT_TRUE(shown.icon);
    // The window keeps the icon it showed, because it needs it again when the taskbar is rebuilt.
    EXPECT_EQ(shown.icon, window->badgeIcon());
    EXPECT_TRUE(shown.hasText);
    EXPECT_EQ(shown.text, L"3 \u6761\u672a\u8bfb");
    const auto bgra = iconPixels(shown.icon, 16);
    ASSERT_EQ(bgra.size(), 1024u);
    EXPECT_EQ(bgra[0], 0x30);
    EXPECT_EQ(bgra[1], 0x20);
    EXPECT_EQ(bgra[2], 0x10);
    EXPECT_EQ(bgra[3], 0x80) << "alpha as given, not premultiplied";

    // After Explorer restarts, the taskbar announces itself and the badge comes back.
    SendMessageW(window->GetHandle(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    ASSERT_EQ(taskbar.overlays.size(), 2u);
    EXPECT_EQ(taskbar.overlays[1].icon, window->badgeIcon());

    // Each of these removes the badge instead of giving an error: a buffer one byte short, a size
    // sent as a 64-bit integer, a size whose byte count is too big, and no arguments. For 23171,
    // 23171 * 23171 * 4 is 2147580964, just past the signed 32-bit limit of 2147483647, whereas
    // 23170 would still fit.
    const ChannelValue removals[] = {
        ChannelMap{{"pixels", ChannelBytes(pixels.begin(), pixels.end() - 1)},
                   {"size", std::int32_t(16)},
                   {"text", "x"}},
        ChannelMap{{"pixels", pixels}, {"size", std::int64_t(16)}},
        ChannelMap{{"pixels", ChannelBytes(64)}, {"size", std::int32_t(23171)}},
        ChannelValue(),
    };
    for (const ChannelValue &removal : removals) {
        SCOPED_TRACE(core::describeValue(removal));
        EXPECT_TRUE(call("badge", removal).isNull());
        EXPECT_FALSE(taskbar.overlays.back().icon) << "no icon removes the overlay";
        EXPECT_FALSE(taskbar.overlays.back().hasText);
        EXPECT_FALSE(window->badgeIcon());
    }
    // Taken after the removals, so that only an overlay set by the announcement itself could raise
    // the count.
    const std::size_t before = taskbar.overlays.size();
    SendMessageW(window->GetHandle(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_EQ(taskbar.overlays.size(), before) << "without a badge nothing is re-applied";
    EXPECT_EQ(taskbarsMade, 1) << "one taskbar list for the window's life";
}

TEST_F(WindowChannel, BadgeWaitsForATaskbar)
{
    // Three attempts follow: creation fails, then HrInit fails, then both work. Each needs a new
    // list because neither failure may leave one behind, which is why taskbarsMade ends at 3.
    taskbarAvailable = false;
    const ChannelValue badge =
        ChannelMap{{"pixels", ChannelBytes(4, 0xFF)}, {"size", std::int32_t(1)}, {"text", "1"}};
    EXPECT_TRUE(call("badge", badge).isNull());
    EXPECT_TRUE(window->badgeIcon()) << "kept for the next attempt";
    taskbarAvailable = true;
    taskbar.initAnswer = E_FAIL;
    EXPECT_TRUE(call("badge", badge).isNull());
    EXPECT_EQ(taskbar.references, 1u) << "a list that failed to start is released";
    EXPECT_TRUE(taskbar.overlays.empty());
    taskbar.initAnswer = S_OK;
    // The announcement alone must show the badge stored earlier, with no further badge call.
    SendMessageW(window->GetHandle(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    ASSERT_EQ(taskbar.overlays.size(), 1u);
    EXPECT_EQ(taskbar.overlays[0].text, L"1");
    EXPECT_EQ(taskbarsMade, 3);
}

// A 16 pixel icon needs 16 * 16 * 4 = 1024 bytes. Refused are one byte fewer, a zero or negative
// size, a size whose byte count exceeds a signed 32-bit integer, and null data with a fitting
// length.
TEST(IconFromRgba, RefusesWhatDoesNotHoldThePicture)
{
    const std::vector<std::uint8_t> bytes(16 * 16 * 4, 0x7F);
    EXPECT_FALSE(CreateIconFromRgba(bytes.data(), bytes.size() - 1, 16));
    EXPECT_FALSE(CreateIconFromRgba(bytes.data(), bytes.size(), 0));
    EXPECT_FALSE(CreateIconFromRgba(bytes.data(), bytes.size(), -16));
    EXPECT_FALSE(CreateIconFromRgba(bytes.data(), 64, 23171));
    EXPECT_FALSE(CreateIconFromRgba(nullptr, 1024, 16));
    // The length claims 100 bytes more than the vector holds, so the function may read no further
    // than the 1024 bytes the size calls for.
    HICON icon = CreateIconFromRgba(bytes.data(), bytes.size() + 100, 16);
    ASSERT_TRUE(icon) << "further bytes are ignored";
    DestroyIcon(icon);
}

TEST_F(WindowChannel, Thumbnails)
{
    // A bare string is no substitute for a map with a path. Both forms are errors, unlike an
    // unusable path, which gives null further down.
    EXPECT_EQ(std::get<core::ReplyError>(reply("thumbnail", "C:\\a.png")),
              (core::ReplyError{"ARGUMENT", "path is required", {}}));
    EXPECT_EQ(std::get<core::ReplyError>(reply("thumbnail", ChannelMap{{"size", std::int32_t(10)}})),
              (core::ReplyError{"ARGUMENT", "path is required", {}}));

    const std::wstring folder = temporaryFolder();
    const std::wstring file = folder + L"velmora_thumbnail_test.jpg";
    // An empty file is enough, because the picture comes from the fake factory. It must exist,
    // though, as a missing file never gets as far as the shell. CREATE_ALWAYS copes with one left
    // by an aborted run.
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    const std::string path = WideToUtf8(file);
    // The expectations below need a path that starts with a drive letter, so a temporary folder
    // elsewhere stops the test here.
    ASSERT_TRUE(path.size() > 3 && path[1] == ':') << path;

    const ChannelValue image = call("thumbnail", ChannelMap{{"path", path}});
    ASSERT_EQ(shellPaths, (std::vector<std::wstring>{file}));
    ASSERT_EQ(images.asked.size(), 1u);
    EXPECT_EQ(images.asked[0].cx, 480) << "no size asks for 480";
    EXPECT_EQ(images.asked[0].cy, 480);
    EXPECT_EQ(images.flags[0], SIIGBF_BIGGERSIZEOK | SIIGBF_THUMBNAILONLY);
    // A missing width becomes a null value, which fails the comparison instead of dereferencing a
    // null pointer.
    EXPECT_EQ(core::FindMapValue(image, "width") ? *core::FindMapValue(image, "width") : ChannelValue(),
              ChannelValue(std::int32_t(3)));
    EXPECT_EQ(*core::FindMapValue(image, "height"), ChannelValue(std::int32_t(2)));
    const auto *pixels = core::FindMapValue(image, "pixels")->get<ChannelBytes>();
    ASSERT_TRUE(pixels);
    // Three columns, two rows and four bytes a pixel make 24 bytes. A row takes 12, so byte 12
    // begins the bottom row with its 0x10.
    ASSERT_EQ(pixels->size(), 24u);
    EXPECT_EQ((*pixels)[0], 0x20) << "top row first";
    EXPECT_EQ((*pixels)[12], 0x10);
    EXPECT_EQ((*pixels)[13], 0x40);
    EXPECT_EQ((*pixels)[14], 0x80);
    EXPECT_EQ((*pixels)[15], 0xFF);

    // The two calls differ only in integer type: 64 as a 64-bit value falls back to 480, as a
    // 32-bit value it is used.
    call("thumbnail", ChannelMap{{"path", path}, {"size", std::int64_t(64)}});
    call("thumbnail", ChannelMap{{"path", path}, {"size", std::int32_t(64)}});
    ASSERT_EQ(images.asked.size(), 3u);
    EXPECT_EQ(images.asked[1].cx, 480) << "a 64-bit size is not taken";
    EXPECT_EQ(images.asked[2].cx, 64);

    // First the factory exists but has no picture, then the factory itself cannot be made. Both
    // give null and not an error.
    images.answer = E_FAIL;
    EXPECT_TRUE(call("thumbnail", ChannelMap{{"path", path}}).isNull())
        << "no thumbnail, no icon in its place";
    images.answer = S_OK;
    shellKnowsFile = false;
    EXPECT_TRUE(call("thumbnail", ChannelMap{{"path", path}}).isNull());
    shellKnowsFile = true;

    // Only regular files on a drive reach the shell.
    shellPaths.clear();
    // The plain path was accepted above, so it is the prefix or suffix that gets its variants
    // refused. In the last one, a conversion that stopped at the NUL would name the existing file
    // and let the path through.
    const std::string unreached[] = {
        "\\\\server\\share\\a.jpg",
        "//server/share/a.jpg",
        "\\\\?\\" + path,
        "\\\\.\\pipe\\velmora",
        "velmora_thumbnail_test.jpg",
        WideToUtf8(folder),
        path + ".missing",
        "C:\\NUL",
        std::string(path).append(1, '\0').append("x"),
    };
    for (const std::string &refused : unreached) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(call("thumbnail", ChannelMap{{"path", refused}}).isNull());
    }
    EXPECT_TRUE(shellPaths.empty());
    DeleteFileW(file.c_str());
}

TEST_F(WindowChannel, DialOnlyWithATelHandler)
{
    // With telHandler still empty every query finds no association, so dial must refuse even a
    // well-formed number.
    EXPECT_EQ(call("canDial"), ChannelValue(false));
    EXPECT_EQ(call("dial", "+8613800138000"), ChannelValue(false));
    EXPECT_TRUE(opened.empty());

    // S_FALSE with a count of 1 is an empty answer; the program id of a handler counts too.
    telHandler = {{ASSOCSTR_COMMAND, {S_FALSE, 1}}, {ASSOCSTR_APPID, {S_OK, 12}}};
    associations.clear();
    EXPECT_EQ(call("canDial"), ChannelValue(true));
    // The command is asked for first, and only its empty answer leads to the second query.
    EXPECT_EQ(associations, (std::vector<ASSOCSTR>{ASSOCSTR_COMMAND, ASSOCSTR_APPID}));
    telHandler = {{ASSOCSTR_COMMAND, {S_OK, 40}}};

    struct Row {
        ChannelValue number;
        bool dialled;
    };
    // A leading plus is accepted and 21 characters are the most allowed. A hyphen, an empty string
    // and a number sent as an integer are refused before the shell is called.
    const Row rows[] = {
        {"+8613800138000", true},      {"138-0013", false}, {std::string(21, '9'), true},
        {std::string(22, '9'), false}, {"", false},         {std::int64_t(13800138000LL), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(core::describeValue(row.number));
        opened.clear();
        EXPECT_EQ(call("dial", row.number), ChannelValue(row.dialled));
        if (row.dialled) {
            EXPECT_EQ(opened,
                      (std::vector<std::wstring>{L"tel:" + Utf8ToWide(*row.number.get<std::string>())}));
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
    // The handler is still registered and the number is valid, so the refusal can only come from
    // the shell's answer.
    shellAnswer = 31;
    EXPECT_EQ(call("dial", "10086"), ChannelValue(false)) << "a shell answer of 32 or less is a failure";
}

TEST_F(WindowChannel, OpenUrlPassesOnlyTheEncodedLink)
{
    struct Row {
        ChannelValue url;
        const wchar_t *opened; // null: refused
    };
    const std::string longest = "https://example.test/" + std::string(2048 - 21, 'a');
    // A space, a quote and each byte of a non-ASCII character are percent-encoded. Refused are an
    // upper-case scheme, a control character, user information, an empty host, another scheme and
    // a value that is no string.
    const Row rows[] = {
        {"https://example.test/a b", L"https://example.test/a%20b"},
        {"https://example.test/a\"b", L"https://example.test/a%22b"},
        {"http://example.test/\xe6\xa0\x96", L"http://example.test/%E6%A0%96"},
        {"HTTPS://example.test/", nullptr},
        {longest + "a", nullptr},
        {"https://example.test/\n", nullptr},
        {"https://user@example.test/", nullptr},
        {"https:///path", nullptr},
        {"file:///C:/Windows/win.ini", nullptr},
        {std::int32_t(1), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(core::describeValue(row.url));
        opened.clear();
        EXPECT_EQ(call("openUrl", row.url), ChannelValue(row.opened != nullptr));
        if (row.opened) {
            // Exactly one call is expected, and it must carry the encoded form, not the text that
            // came in.
            EXPECT_EQ(opened, (std::vector<std::wstring>{row.opened}));
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
    opened.clear();
    EXPECT_EQ(call("openUrl", longest), ChannelValue(true));
    shellAnswer = 2;
    EXPECT_EQ(call("openUrl", "https://example.test/"), ChannelValue(false));
}
