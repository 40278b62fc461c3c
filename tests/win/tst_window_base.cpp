// The native window base, and what velmora.exe carries: its icon, manifest and version.
#include "resource.h"
#include "win32_window.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;

namespace {

// The tests write to this key under the current user. SetUp and TearDown both delete its
// AppsUseLightTheme value, so each test begins with no theme stated.
const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class WindowBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the fixture's field at each call, so a test sets the scale simply by
        // assigning `dpi` before creating a window.
        systemCalls().monitorDpi = [this](HMONITOR) { return dpi; };
        systemCalls().dwmSetWindowAttribute = [this](HWND window, DWORD attribute, LPCVOID value,
                                                     DWORD size) {
            // The size is checked before the pointer is read as a BOOL. Attributes of another size
            // are accepted with S_OK but not recorded.
            if (size == sizeof(BOOL))
                themes.push_back({window, attribute, *static_cast<const BOOL *>(value)});
            return S_OK;
        };
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    }
    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme"); }

    static bool classRegistered()
    {
        WNDCLASSW info;
        // The lookup goes by module and class name and returns nonzero only while the class is
        // registered, so it sees registration itself, not windows.
        return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info);
    }

    struct Theme {
        HWND window;
        DWORD attribute;
        BOOL dark;
    };
    SystemCallsGuard guard;
    UINT dpi = 96;
    std::vector<Theme> themes;
};

// A window that counts what reaches its content.
class CountingWindow : public Win32Window {
public:
    int created = 0;
    int destroyed = 0;

protected:
    // The comma expression counts the call and then yields true, which reports to the base that
    // the content was made.
    bool CreateContent() override { return ++created, true; }
    // The tests ask for at least one call, not exactly one, so teardown code in a derived window
    // should tolerate being run again.
    void DestroyContent() override { ++destroyed; }
};

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

} // namespace

TEST_F(WindowBase, CreateScalesLogicalUnitsByTheNearestMonitor)
{
    struct Row {
        UINT dpi;
        RECT expected; // left, top, right, bottom in physical pixels
    };
    // The scale is DPI / 96. At 144 it is 1.5, so 10 becomes 15 and 1280 x 720 becomes 1920 x
    // 1080. At 120 it is 1.25, so 10 becomes 12.5, cut to 12, and the size becomes 1600 x 900. The
    // size is scaled on its own and then added to the scaled corner.
    const Row rows[] = {
        {144, {15, 15, 15 + 1920, 15 + 1080}},
        {120, {12, 12, 12 + 1600, 12 + 900}},
        {96, {10, 10, 10 + 1280, 10 + 720}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.dpi);
        dpi = row.dpi;
        // A new window for each row, since the scale under test is the one applied at creation.
        CountingWindow window;
        ASSERT_TRUE(window.Create(L"\u6816\u6728\u90bb\u91cc", 10, 10, 1280, 720));
        HWND handle = window.GetHandle();
        ASSERT_TRUE(handle);
        const RECT rect = windowRect(handle);
        EXPECT_EQ(rect.left, row.expected.left);
        EXPECT_EQ(rect.top, row.expected.top);
        EXPECT_EQ(rect.right, row.expected.right);
        EXPECT_EQ(rect.bottom, row.expected.bottom);
        EXPECT_FALSE(IsWindowVisible(handle)) << "hidden until a derived window shows it";
        EXPECT_EQ(window.created, 1);
        wchar_t title[16] = {};
        GetWindowTextW(handle, title, 16);
        EXPECT_STREQ(title, L"\u6816\u6728\u90bb\u91cc");
        // Masking and comparing with the full constant requires every bit of the overlapped style,
        // not just some of them.
        EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW, LONG(WS_OVERLAPPEDWINDOW));
        EXPECT_TRUE(GetClassLongPtrW(handle, GCLP_HICON)) << "the class takes icon 101";
        // Show returns whether the window was visible before the call, as ShowWindow does: false
        // the first time, true the second.
        EXPECT_FALSE(window.Show());
        EXPECT_TRUE(window.Show());
    }
}

TEST_F(WindowBase, ClassLivesAsLongAsSomeWindowObject)
{
    // The count must start at zero, or an object left over elsewhere would keep the class
    // registered and upset the checks below.
    EXPECT_EQ(Win32Window::liveCount(), 0);
    auto first = std::make_unique<CountingWindow>();
    // This object is never given a window. It still counts, which shows that the class follows the
    // lifetime of objects and not of handles.
    auto second = std::make_unique<CountingWindow>();
    ASSERT_TRUE(first->Create(L"a", 0, 0, 100, 100));
    ASSERT_TRUE(classRegistered());
    first->Destroy();
    // Destroy clears the handle but leaves the object alive, so the class has to stay.
    EXPECT_FALSE(first->GetHandle());
    EXPECT_GE(first->destroyed, 1);
    EXPECT_TRUE(classRegistered()) << "two objects still live";
    second.reset();
    first.reset();
    EXPECT_EQ(Win32Window::liveCount(), 0);
    // Only the end of the last object unregisters the class.
    EXPECT_FALSE(classRegistered());

    CountingWindow again;
    ASSERT_TRUE(again.Create(L"b", 0, 0, 100, 100)) << "a later create registers the class again";
    EXPECT_TRUE(classRegistered());
}

TEST_F(WindowBase, ClosingEndsTheLoopOnlyWhenAsked)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit);
        CountingWindow window;
        ASSERT_TRUE(window.Create(L"a", 0, 0, 100, 100));
        window.SetQuitOnClose(quit);
        // As when the user closes it: the window goes without a call to Destroy.
        DestroyWindow(window.GetHandle());
        // The object learns of the loss from the window's own messages, and must clear its handle
        // and release its content without being called.
        EXPECT_FALSE(window.GetHandle());
        EXPECT_GE(window.destroyed, 1);
        MSG message;
        // The filter looks at WM_QUIT alone, and PM_REMOVE takes it off the queue. Left there, it
        // would end the message loop of a later test.
        const bool quitPosted = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        EXPECT_EQ(quitPosted, quit);
        if (quitPosted) {
            // For WM_QUIT, wParam is the exit code of the program.
            EXPECT_EQ(message.wParam, 0u);
        }
    }
}

TEST_F(WindowBase, ChildContentFillsTheClientAreaAndTakesTheFocus)
{
    CountingWindow window;
    ASSERT_TRUE(window.Create(L"a", 0, 0, 400, 300));
    // The child starts 10 x 10 under the message-only parent, so its later parent and size can
    // come only from SetChildContent.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(child);
    window.Show();
    // The window is brought to the front first, because the focus check below depends on this
    // thread's window being active.
    SetForegroundWindow(window.GetHandle());
    window.SetChildContent(child);
    EXPECT_EQ(GetParent(child), window.GetHandle());
    EXPECT_EQ(GetFocus(), child);
    // The rectangle is read afresh at each call, so the same helper serves before and after the
    // resize.
    const auto childSize = [child] {
        RECT rect{};
        GetClientRect(child, &rect);
        return rect;
    };
    RECT client = window.GetClientArea();
    EXPECT_EQ(childSize().right, client.right);
    EXPECT_EQ(childSize().bottom, client.bottom);

    // Only the size changes here; the flags keep position and stacking order. The child has to
    // follow the new client area.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 500, 420, SWP_NOMOVE | SWP_NOZORDER);
    client = window.GetClientArea();
    EXPECT_EQ(childSize().right, client.right);
    EXPECT_EQ(childSize().bottom, client.bottom);

    // The focus is cleared first. Otherwise the child would still hold it and the activation check
    // would pass without anything having happened.
    SetFocus(nullptr);
    SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_NE(GetFocus(), child) << "deactivation moves no focus";
    SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

TEST_F(WindowBase, DpiChangeTakesTheSuggestedRectangle)
{
    CountingWindow window;
    ASSERT_TRUE(window.Create(L"a", 10, 10, 400, 300));
    // The size is 400 x 300 at 1.5, but the corner (30, 40) is not what scaling 10 would give
    // (15). A window that computed its own rectangle would therefore fail.
    RECT suggested{30, 40, 30 + 600, 40 + 450};
    // The result 0 means that the message was handled. SendMessageW returns only after that, so
    // the rectangle can be read at once.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    const RECT rect = windowRect(window.GetHandle());
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right, 630);
    EXPECT_EQ(rect.bottom, 490);
}

TEST_F(WindowBase, TitleBarFollowsTheApplicationsTheme)
{
    CountingWindow window;
    ASSERT_TRUE(window.Create(L"a", 0, 0, 100, 100));
    EXPECT_TRUE(themes.empty()) << "no theme value: the title bar keeps its default";

    // 0 asks for dark and 1 for light, the opposite sense of the `dark` flag recorded in `themes`.
    const auto setLight = [](DWORD light) {
        return RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &light,
                               sizeof light) == ERROR_SUCCESS;
    };
    ASSERT_TRUE(setLight(0));
    // The message is sent directly to the window, so its handler has finished when the call
    // returns and `themes` can be checked without pumping.
    SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    ASSERT_EQ(themes.size(), 1u);
    EXPECT_EQ(themes[0].window, window.GetHandle());
    EXPECT_EQ(themes[0].attribute, 20u);
    EXPECT_TRUE(themes[0].dark);

    ASSERT_TRUE(setLight(1));
    SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_FALSE(themes[1].dark);

    CountingWindow dark;
    // The value is written before Create and no message follows, so the third entry can come only
    // from creating the window.
    ASSERT_TRUE(setLight(0));
    ASSERT_TRUE(dark.Create(L"b", 0, 0, 100, 100));
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(themes[2].window, dark.GetHandle());
    EXPECT_TRUE(themes[2].dark) << "a new window starts with the theme";
}

TEST(Executable, CarriesItsIconManifestAndVersion)
{
    const std::wstring exe = velmoraExecutable();
    // Loading as data maps the file for reading its resources and does not run its entry point.
    HMODULE module =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module) << "cannot load " << GetLastError();

    // The icon group: seven 32-bit images from 16 to 256 pixels.
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(IDI_VELMORA), RT_GROUP_ICON);
    ASSERT_TRUE(group);
    const auto *directory = static_cast<const BYTE *>(LockResource(LoadResource(module, group)));
    ASSERT_TRUE(directory);
    // An icon group begins with three WORDs (reserved, type, count), so the count lies at offset 4
    // and the entries start at offset 6, 14 bytes each.
    const WORD count = *reinterpret_cast<const WORD *>(directory + 4);
    ASSERT_EQ(count, 7);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const BYTE *entry = directory + 6 + i * 14;
        // The width is a single byte, which cannot hold 256; the format writes 0 for it. The bit
        // depth is the WORD at offset 6 of the entry.
        sizes.push_back(entry[0] ? entry[0] : 256);
        EXPECT_EQ(*reinterpret_cast<const WORD *>(entry + 6), 32) << "bits of image " << i;
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    HICON large = HICON(LoadImageW(module, MAKEINTRESOURCEW(IDI_VELMORA), IMAGE_ICON, 48, 48, 0));
    ASSERT_TRUE(large);
    ICONINFO info{};
    // GetIconInfo makes copies of both bitmaps, which the caller has to delete in addition to the
    // icon itself.
    ASSERT_TRUE(GetIconInfo(large, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 48);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(large);

    // Type 24 is RT_MANIFEST, and 1 is the id under which Windows looks for an executable's
    // manifest.
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(manifest);
    // Resource data has no terminating zero, so the length comes from SizeofResource. The text is
    // copied and stays valid once the module is freed.
    const std::string text(static_cast<const char *>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    for (const char *wanted :
         {"level=\"asInvoker\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
    FreeLibrary(module);

    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> version(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, version.data()));
    // The block name joins language 0409 and code page 04e4, which is 1252 in decimal, the same
    // pair the Translation entry below must list. A missing string gives "(none)", so the
    // comparison fails with a readable value.
    const auto string = [&version](const wchar_t *name) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        wchar_t *value = nullptr;
        UINT length = 0;
        return VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void **>(&value), &length) &&
                       value
                   ? std::wstring(value)
                   : std::wstring(L"(none)");
    };
    EXPECT_EQ(string(L"FileVersion"), L"2.7.50+432");
    EXPECT_EQ(string(L"ProductVersion"), L"2.7.50+432");
    EXPECT_EQ(string(L"FileDescription"), L"Qimu Linli");
    EXPECT_EQ(string(L"ProductName"), L"Qimu Linli");
    EXPECT_EQ(string(L"InternalName"), L"velmora");
    EXPECT_EQ(string(L"OriginalFilename"), L"velmora.exe");
    EXPECT_EQ(string(L"CompanyName"), L"com.kestrio");
    WORD *translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &length));
    // The length is in bytes here: one language and code page pair is two WORDs, hence at least 4.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);
    VS_FIXEDFILEINFO *fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // Each DWORD packs two parts, the higher in the upper 16 bits: 2 and 7, then 50 and 432. The
    // build number after the plus sign in the string is the fourth part here.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD((2 << 16) | 7));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD((50 << 16) | 432));
}
