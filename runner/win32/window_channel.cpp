/*
 * Answers the window channel's calls on Windows. HandleWindowCall finds the method's name in a
 * table and runs one small handler, which decodes the untyped argument with helpers from core,
 * works through Win32 or the EngineWindow, and replies through the MethodResult it is lent. What
 * must outlast a call, such as the badge, the preview window and the taskbar list, is kept by the
 * EngineWindow, so the handlers are free functions without state. The functions after the table do
 * the GDI, shell and file work and free their temporary handles themselves.
 */
#include "window_channel.h"

#include "capture_overlay.h"
#include "clipboard.h"
#include "core/capture_rules.h"
#include "core/desktop_rules.h"
#include "engine/method_channel.h"
#include "engine_window.h"
#include "media_preview_window.h"
#include "system_calls.h"
#include "utf8.h"

#include <string_view>
#include <vector>

namespace velmora::runner::win32 {

namespace {

using core::ChannelValue;

constexpr DWORD kExcludeFromCapture = 0x11; // WDA_EXCLUDEFROMCAPTURE
// A thumbnail larger than this many pixels is not read (4 bytes each).
constexpr std::uint64_t kMaxThumbnailPixels = 67'108'864;

// ShellExecute returns a number dressed as an HINSTANCE: above 32 means success, anything else is
// an error code. A result of 2 (file not found) is false, 42 is true.
bool shellSucceeded(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result) > 32;
}

void flash(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    FLASHWINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = window.GetHandle();
    // FLASHW_TIMERNOFG keeps the taskbar button flashing until the window comes to the foreground,
    // so no flash count is set.
    info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    systemCalls().flashWindow(&info);
    result.Success();
}

void isForeground(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    // GetForegroundWindow can return null while focus moves between windows. Testing the handle
    // first keeps a missing window from matching that null and answering true.
    result.Success(window.GetHandle() && GetForegroundWindow() == window.GetHandle());
}

void workArea(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // cbSize must be set before this call, or Windows rejects the structure. The nearest monitor
    // is used, so a window lying outside every screen still gets one.
    systemCalls().monitorInfo(MonitorFromWindow(window.GetHandle(), MONITOR_DEFAULTTONEAREST), &info);
    const auto area = core::logicalWorkArea(info.rcWork.left, info.rcWork.top, info.rcWork.right,
                                            info.rcWork.bottom, systemCalls().windowDpi(window.GetHandle()));
    result.Success(core::ChannelList{area[0], area[1], area[2], area[3]});
}

void excludeFromCapture(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    const bool *exclude = argument.get<bool>();
    // Only a real true turns the exclusion on. An argument of another type lifts it, just as false
    // does.
    const DWORD affinity = exclude && *exclude ? kExcludeFromCapture : WDA_NONE;
    // The answer tells whether the system took the setting, not whether the window is now hidden:
    // lifting the exclusion also answers true.
    result.Success(bool(systemCalls().setWindowDisplayAffinity(window.GetHandle(), affinity)));
}

void badge(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    // Stays null when the argument holds no usable pixels, which makes ApplyTaskbarBadge remove
    // the overlay.
    HICON icon = nullptr;
    if (const auto pixels = core::badgePixelsOf(argument)) {
        // Widened before multiplying, so the byte count is not computed in int. An edge of 32
        // gives 32 * 32 * 4 = 4096 bytes.
        const auto edge = std::size_t(pixels->edge);
        icon = CreateIconFromRgba(pixels->rgba, edge * edge * 4, pixels->edge);
    }
    const std::string *text = core::FindMapString(argument, "text");
    // Must come before ApplyTaskbarBadge, which reads the icon and text back from the window.
    window.SetBadge(icon, text ? Utf8ToWide(*text) : std::wstring());
    ApplyTaskbarBadge(window);
    result.Success();
}

void thumbnail(EngineWindow &, const ChannelValue &argument, MethodResult &result)
{
    const std::string *path = core::FindMapString(argument, "path");
    if (!path) {
        result.Error("ARGUMENT", "path is required");
        return;
    }
    const int size = core::thumbnailSizeOf(argument);
    // The shell connects to a named server for a UNC path: only files on a drive get there.
    const std::wstring wide = core::isDriveAbsolutePath(*path) ? Utf8ToWide(*path) : std::wstring();
    // An empty string stands for a path refused above, and the test stops there before anything is
    // opened. A refused file answers null; only a missing path is an error.
    if (wide.empty() || !IsRegularDiskFile(wide)) {
        result.Success();
        return;
    }
    auto image = LoadShellThumbnail(wide, size);
    result.Success(image ? ChannelValue(std::move(*image)) : ChannelValue());
}

void canDial(EngineWindow &, const ChannelValue &, MethodResult &result)
{
    result.Success(CanDial());
}

void openUrl(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    const auto url = core::openableUrlOf(argument);
    // A refused link becomes an empty string, and the && below then answers false without calling
    // the shell.
    const std::wstring wide = url ? Utf8ToWide(*url) : std::wstring();
    result.Success(!wide.empty() &&
                   shellSucceeded(systemCalls().shellExecute(window.GetHandle(), L"open", wide.c_str(),
                                                             nullptr, nullptr, SW_SHOWNORMAL)));
}

void dial(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    const auto number = core::dialableNumberOf(argument);
    // The number is checked first, so a malformed one costs no lookup of the "tel:" handler.
    if (!number || !CanDial()) {
        result.Success(false);
        return;
    }
    const std::wstring link = L"tel:" + Utf8ToWide(*number);
    result.Success(shellSucceeded(systemCalls().shellExecute(window.GetHandle(), L"open", link.c_str(),
                                                             nullptr, nullptr, SW_SHOWNORMAL)));
}

void screenshotHotkey(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    result.Success(window.hotKeyRegistered());
}

void openMediaPreview(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    const std::string *name = core::FindMapString(argument, "name");
    if (!name) {
        result.Error("invalid_media", "Expected a media selection");
        return;
    }
    // A reference to the window's own pointer: a preview made here outlives this call, and a later
    // request reuses it.
    std::unique_ptr<MediaPreviewWindow> &preview = window.previewWindow();
    if (!preview)
        preview = std::make_unique<MediaPreviewWindow>(window.project(), window.engineFactory());
    if (preview->ShowMedia(window.GetHandle(), Utf8ToWide(*name), argument)) {
        result.Success();
        return;
    }
    // The next request starts from scratch.
    preview.reset();
    result.Error("window_failed", "Could not create the preview window");
}

void closeMediaPreview(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    // Resetting an empty pointer does nothing, so closing a preview that is not open succeeds too.
    window.previewWindow().reset();
    result.Success();
}

void clipboard(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    auto content = ReadClipboard(window.GetHandle());
    result.Success(content ? ChannelValue(std::move(*content)) : ChannelValue());
}

void setClipboardImage(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    result.Success(WriteClipboardImage(window.GetHandle(), argument));
}

void captureScreen(EngineWindow &, const ChannelValue &, MethodResult &result)
{
    auto capture = CaptureVirtualScreen();
    result.Success(capture ? ChannelValue(std::move(*capture)) : ChannelValue());
}

void enterCapture(EngineWindow &window, const ChannelValue &argument, MethodResult &result)
{
    // Core returns either the rectangle or a ready-made error. The error is ruled out before
    // std::get, which throws when the variant holds something else.
    const auto area = core::captureAreaOf(argument);
    if (const auto *refused = std::get_if<core::ReplyError>(&area)) {
        result.Error(refused->code, refused->message);
        return;
    }
    const core::CaptureArea &edges = std::get<core::CaptureArea>(area);
    // RECT takes right and bottom edges, not a width and height: left 100 and right 500 make an
    // area 400 wide.
    if (!window.EnterCapture(RECT{edges.left, edges.top, edges.right, edges.bottom})) {
        const core::ReplyError failed = core::captureWindowError();
        result.Error(failed.code, failed.message);
        return;
    }
    result.Success();
}

void presentCapture(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    // The overlay appears with the first frame drawn at its size.
    if (EngineViewController *controller = window.controller()) {
        if (Engine *engine = controller->engine()) {
            // Set before ForceRedraw, so the forced frame cannot pass before the callback is in
            // place. The reply below does not wait for that frame.
            engine->SetNextFrameCallback([&window] {
                // Runs after this handler has returned, so the window must still exist then. The
                // overlay is looked up at that moment rather than captured, because exitCapture
                // may have come in between.
                if (CaptureOverlay *overlay = window.captureOverlay())
                    overlay->Present();
            });
        }
        controller->ForceRedraw();
    }
    result.Success();
}

void exitCapture(EngineWindow &window, const ChannelValue &, MethodResult &result)
{
    // Done before the redraw, so that the forced frame belongs to the window as it is after the
    // capture.
    window.ExitCapture();
    if (EngineViewController *controller = window.controller())
        controller->ForceRedraw();
    result.Success();
}

// One row of the dispatch table. Every handler shares this signature, so a new method needs only a
// function and a row.
struct WindowMethod {
    std::string_view name;
    void (*run)(EngineWindow &, const ChannelValue &, MethodResult &);
};

// The channel's contract, in its order.
constexpr WindowMethod kWindowMethods[] = {
    {"openMediaPreview", openMediaPreview},
    {"closeMediaPreview", closeMediaPreview},
    {"flash", flash},
    {"isForeground", isForeground},
    {"workArea", workArea},
    {"excludeFromCapture", excludeFromCapture},
    {"badge", badge},
    {"thumbnail", thumbnail},
    {"clipboard", clipboard},
    {"canDial", canDial},
    {"openUrl", openUrl},
    {"dial", dial},
    {"screenshotHotkey", screenshotHotkey},
    {"captureScreen", captureScreen},
    {"enterCapture", enterCapture},
    {"presentCapture", presentCapture},
    {"exitCapture", exitCapture},
    {"setClipboardImage", setClipboardImage},
};

} // namespace

// Owns the result for the length of the call. Handlers borrow it by reference and must reply
// before they return, because it is destroyed when this function ends.
void HandleWindowCall(EngineWindow &window, const core::MethodCall &call,
                      std::unique_ptr<MethodResult> result)
{
    for (const WindowMethod &method : kWindowMethods) {
        if (call.method == method.name) {
            method.run(window, call.arguments, *result);
            return;
        }
    }
    result->NotImplemented();
}

// Copies the pixels into a 32-bit bitmap with an alpha channel, pairs it with a one-bit mask and
// lets Windows build the icon from both. The caller receives the handle and with it the duty to
// destroy it.
HICON CreateIconFromRgba(const std::uint8_t *rgba, std::size_t byteCount, int size)
{
    if (!rgba || size <= 0 || !core::holdsSquareRgba(byteCount, size))
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size; // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // On little-endian words these masks put blue in the first byte, then green, red and alpha,
    // the order rgbaToBgra produces. Red 0x11, green 0x22, blue 0x33 and alpha 0xFF form
    // 0xFF112233, stored as 33 22 11 FF.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    HDC screen = GetDC(nullptr);
    void *bits = nullptr;
    // The bitmap owns the memory behind bits, so deleting the bitmap frees it and bits must not be
    // used afterwards.
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO *>(&header), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour || !bits) {
        if (colour)
            DeleteObject(colour);
        return nullptr;
    }
    const auto edge = std::size_t(size);
    core::rgbaToBgra(rgba, static_cast<std::uint8_t *>(bits), edge * edge);
    // An all-clear mask: the colour's alpha decides.
    const std::vector<std::uint8_t> maskBits(((edge + 15) / 16) * 2 * edge, 0);
    // CreateBitmap expects mask rows padded to whole 16-bit words. For size 20, (20 + 15) / 16
    // gives 2 words, so 4 bytes a row and 80 in all.
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask)
        DeleteObject(mask);
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not the icon was
    // made.
    DeleteObject(colour);
    return icon;
}

void ApplyTaskbarBadge(EngineWindow &window)
{
    ITaskbarList3 *&list = window.taskbarList();
    if (!list) {
        ITaskbarList3 *made = nullptr;
        // HrInit has to succeed before the list may be used, so the pointer is stored in the
        // window only after it. If HrInit fails, the object exists already and its reference is
        // released.
        if (FAILED(systemCalls().createTaskbarList(&made)) || !made || FAILED(made->HrInit())) {
            if (made)
                made->Release();
            return;
        }
        list = made;
    }
    HICON icon = window.badgeIcon();
    list->SetOverlayIcon(window.GetHandle(), icon, icon ? window.badgeText().c_str() : nullptr);
}

std::optional<core::ChannelMap> LoadShellThumbnail(const std::wstring &path, int size)
{
    IShellItemImageFactory *factory = nullptr;
    if (FAILED(systemCalls().createImageFactory(path.c_str(), &factory)) || !factory)
        return std::nullopt;
    HBITMAP bitmap = nullptr;
    // SIIGBF_BIGGERSIZEOK lets the shell return a larger bitmap than asked for, so the reply's
    // width and height are read from the bitmap, not taken from size.
    const HRESULT made =
        factory->GetImage(SIZE{size, size}, SIIGBF_BIGGERSIZEOK | SIIGBF_THUMBNAILONLY, &bitmap);
    factory->Release();
    if (FAILED(made) || !bitmap)
        return std::nullopt;
    BITMAP info{};
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    // Multiplied in 64 bits so the limit test cannot wrap. 8192 x 8192 is exactly the limit and
    // passes, taking 268,435,456 bytes; one more row is refused.
    if (GetObjectW(bitmap, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0 &&
        std::uint64_t(info.bmWidth) * std::uint64_t(info.bmHeight) <= kMaxThumbnailPixels) {
        width = info.bmWidth;
        height = info.bmHeight;
        pixels.resize(std::size_t(width) * std::size_t(height) * 4);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -height; // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        const int lines = GetDIBits(screen, bitmap, 0, UINT(height), pixels.data(), &format, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // GetDIBits returns the number of rows it copied. A partial picture is cleared instead of
        // returned from here, so the bitmap is still deleted below and the empty buffer then means
        // none.
        if (lines < height)
            pixels.clear();
    }
    DeleteObject(bitmap);
    if (pixels.empty())
        return std::nullopt;
    return core::ChannelMap{{"width", std::int32_t(width)},
                            {"height", std::int32_t(height)},
                            {"pixels", core::ChannelBytes(std::move(pixels))}};
}

bool CanDial()
{
    // A desktop program registers a command for the scheme, a packaged app an application id;
    // either one is enough.
    for (const ASSOCSTR what : {ASSOCSTR_COMMAND, ASSOCSTR_APPID}) {
        DWORD count = 0;
        const HRESULT answer =
            systemCalls().assocQueryString(ASSOCF_IS_PROTOCOL, what, L"tel", nullptr, nullptr, &count);
        // With no buffer the call only reports the length needed, normally as S_FALSE. The length
        // includes the closing null, so 1 is an empty string and does not count as a handler.
        if ((answer == S_OK || answer == S_FALSE) && count > 1)
            return true;
    }
    return false;
}

// Asks for attributes only and shares all access, so a file in use elsewhere can still be
// examined. Failure at any step answers false.
bool IsRegularDiskFile(const std::wstring &path)
{
    // The link itself is opened, never what it points to.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool regular = false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        regular = true;
        // Not every reparse point is a link: placeholders of cloud storage carry a tag too and
        // stay regular. Symbolic links and mount points are refused, as is a tag that cannot be
        // read.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            FILE_ATTRIBUTE_TAG_INFO tag{};
            regular = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
                      tag.ReparseTag != IO_REPARSE_TAG_SYMLINK &&
                      tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT;
        }
    }
    CloseHandle(file);
    return regular;
}

} // namespace velmora::runner::win32
