/*
 * Moves files and pictures between the clipboard and channel values. Reading opens the clipboard,
 * settles on one kind of content, copies it out and closes again; writing builds its memory blocks
 * first, so the clipboard is held only while they are placed. A block belongs to this code until
 * SetClipboardData accepts it, and to the system afterwards. GDI+ is needed only to turn a bitmap
 * into PNG bytes, and is started at the first such request.
 */
#include "clipboard.h"

#include "core/capture_rules.h"
#include "utf8.h"

#include <cstring>
#include <gdiplus.h>
#include <mutex>
#include <shellapi.h>
#include <shlwapi.h>

namespace velmora::runner::win32 {

namespace {

constexpr int kOpenTries = 10;
constexpr DWORD kOpenPauseMs = 20;
// Caps the entries looked at, not the names returned: an entry that is skipped still uses up one
// of the 100.
constexpr UINT kMaxFiles = 100;

// The bytes of a movable global block, read under its lock; none when it cannot be locked.
template <typename Read> auto withLockedBlock(HGLOBAL block, Read read) -> decltype(read(nullptr, 0))
{
    // A null or empty block still calls `read`, with a null pointer and size 0, so each callback
    // has to cope with that.
    const SIZE_T size = block ? GlobalSize(block) : 0;
    const void *data = size ? GlobalLock(block) : nullptr;
    if (!data)
        return read(nullptr, 0);
    // GlobalSize may report more than the writer asked for, so `size` can include bytes after the
    // payload.
    auto result = read(static_cast<const std::uint8_t *>(data), std::size_t(size));
    GlobalUnlock(block);
    return result;
}

std::optional<core::ChannelList> readDroppedFiles()
{
    auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    // The shell walks the names until their double NUL: only a block that holds it is read.
    const bool whole = withLockedBlock(drop, [](const std::uint8_t *data, std::size_t size) {
        return core::dropFilesHeaderOk(data, size);
    });
    core::ChannelList files;
    if (!whole)
        return files;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && i < kMaxFiles; ++i) {
        // The length excludes the terminator: a path of 12 characters needs a buffer of 13, and
        // the resize to 12 drops the NUL again.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0)
            continue;
        std::wstring name(std::size_t(length) + 1, L'\0');
        if (DragQueryFileW(drop, i, name.data(), length + 1) == 0)
            continue;
        name.resize(length);
        std::string utf8 = WideToUtf8(std::wstring_view(name));
        if (!utf8.empty())
            files.emplace_back(std::move(utf8));
    }
    return files;
}

core::ChannelBytes readPngBlock(UINT format)
{
    // The handle belongs to the clipboard and must not be used after it closes, so the bytes are
    // copied. Only the header is checked; the image data is not decoded.
    return withLockedBlock(GetClipboardData(format), [](const std::uint8_t *data, std::size_t size) {
        if (!data || !core::pngHeaderOk(data, size))
            return core::ChannelBytes();
        return core::ChannelBytes(data, data + size);
    });
}

core::ChannelBytes readBitmap()
{
    // This handle also stays the clipboard's property, so it is not deleted here.
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || !core::captureAreaOk(info.bmWidth, std::abs(info.bmHeight)))
        return {};
    return EncodeBitmapAsPng(bitmap);
}

// A movable global block holding `size` bytes written by `fill`; null when it cannot be made.
template <typename Fill> HGLOBAL makeBlock(std::size_t size, Fill fill)
{
    // SetClipboardData wants movable memory, which has an address only while it is locked.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    void *data = GlobalLock(block);
    if (!data) {
        GlobalFree(block);
        return nullptr;
    }
    // `fill` receives no length, so the caller's `size` must cover what it writes.
    fill(static_cast<std::uint8_t *>(data));
    GlobalUnlock(block);
    return block;
}

// GDI+ started for the process, once; whether it runs.
bool gdiplusStarted()
{
    // The static keeps the first outcome: a failed start is not tried again.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

std::optional<CLSID> pngEncoder()
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 ||
        bytes < count * sizeof(Gdiplus::ImageCodecInfo))
        return std::nullopt;
    // `bytes` covers the codec records and the strings they point to, so the buffer is larger than
    // count times the record size.
    std::vector<std::uint8_t> buffer(bytes);
    auto *codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return std::nullopt;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0)
            return codecs[i].Clsid;
    }
    return std::nullopt;
}

} // namespace

UINT PngClipboardFormat()
{
    // The system gives one name the same id in each program, which is how the format is shared;
    // the id is asked for once.
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

bool OpenClipboardWithRetry(HWND owner)
{
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        // The calling thread sleeps after each failed try, the last one included: 10 x 20 ms in
        // the worst case.
        Sleep(kOpenPauseMs);
    }
    return false;
}

std::optional<core::ChannelMap> ReadClipboard(HWND owner)
{
    if (!OpenClipboardWithRetry(owner))
        return std::nullopt;
    std::optional<core::ChannelMap> reply;
    if (IsClipboardFormatAvailable(CF_HDROP)) {
        // A file list decides alone, even when none of its names could be read.
        auto files = readDroppedFiles();
        if (files && !files->empty())
            reply = core::ChannelMap{{"files", std::move(*files)}};
    } else if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        // Ready-made PNG bytes pass through unchanged, so they come first; when that block is
        // missing or refused, the bitmap is encoded instead.
        core::ChannelBytes png;
        const UINT format = PngClipboardFormat();
        if (format && IsClipboardFormatAvailable(format))
            png = readPngBlock(format);
        if (png.empty() && IsClipboardFormatAvailable(CF_BITMAP))
            png = readBitmap();
        if (!png.empty())
            reply = core::ChannelMap{{"png", std::move(png)}};
    }
    // By now `reply` holds its own copies, as clipboard handles are no longer usable after the
    // close.
    CloseClipboard();
    return reply;
}

bool WriteClipboardImage(HWND owner, const core::ChannelValue &argument)
{
    const auto image = core::clipboardImageOf(argument);
    if (!image)
        return false;
    const std::size_t pixelBytes = image->rgba->size();
    // A CF_DIB block is the header directly followed by the rows: 16 bytes of pixels make a block
    // of 40 + 16 = 56 bytes.
    HGLOBAL dib = makeBlock(sizeof(BITMAPINFOHEADER) + pixelBytes, [&image, pixelBytes](std::uint8_t *data) {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = image->width;
        header.biHeight = image->height; // positive: rows bottom-up
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        header.biSizeImage = DWORD(pixelBytes);
        std::memcpy(data, &header, sizeof header);
        core::rgbaToBottomUpBgra(image->rgba->data(), data + sizeof header, image->width, image->height);
    });
    if (!dib)
        return false;
    HGLOBAL png = nullptr;
    // If this block cannot be made, `png` stays null and the picture goes out as a DIB alone.
    if (image->png) {
        const core::ChannelBytes &bytes = *image->png;
        png = makeBlock(bytes.size(), [&bytes](std::uint8_t *data) { std::memcpy(data, bytes.data(), bytes.size()); });
    }
    if (!OpenClipboardWithRetry(owner)) {
        GlobalFree(dib);
        if (png)
            GlobalFree(png);
        return false;
    }
    // What SetClipboardData took belongs to the clipboard; the rest is freed here.
    const bool emptied = EmptyClipboard();
    const bool dibPlaced = emptied && SetClipboardData(CF_DIB, dib);
    if (!dibPlaced)
        GlobalFree(dib);
    const UINT format = PngClipboardFormat();
    const bool pngPlaced = emptied && png && format && SetClipboardData(format, png);
    if (png && !pngPlaced)
        GlobalFree(png);
    CloseClipboard();
    // One accepted format is enough for a paste to work.
    return dibPlaced || pngPlaced;
}

core::ChannelBytes EncodeBitmapAsPng(HBITMAP bitmap)
{
    if (!bitmap || !gdiplusStarted())
        return {};
    const auto encoder = pngEncoder();
    if (!encoder)
        return {};
    Gdiplus::GpBitmap *image = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) != Gdiplus::Ok || !image)
        return {};
    core::ChannelBytes png;
    if (IStream *stream = SHCreateMemStream(nullptr, 0)) {
        STATSTG stat{};
        // The size is held between 1 and the cap before the buffer is allocated.
        if (Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &*encoder, nullptr) == Gdiplus::Ok &&
            SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart >= 1 &&
            stat.cbSize.QuadPart <= core::kMaxClipboardPngBytes) {
            LARGE_INTEGER start{};
            png.resize(std::size_t(stat.cbSize.QuadPart));
            ULONG read = 0;
            // Saving leaves the stream position behind the last byte, so it is rewound first. A
            // failed read sets the count to 0 and the result becomes empty.
            if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
                FAILED(stream->Read(png.data(), ULONG(png.size()), &read)))
                read = 0;
            png.resize(read);
        }
        stream->Release();
    }
    Gdiplus::DllExports::GdipDisposeImage(image);
    return png;
}

} // namespace velmora::runner::win32
