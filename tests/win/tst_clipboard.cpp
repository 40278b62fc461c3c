// Clipboard pictures and file lists through the real (wine) clipboard.
#include "clipboard.h"
#include "core/capture_rules.h"
#include "engine_window.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <shlobj.h>
#include <thread>

using namespace velmora::runner;
using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;
using core::ChannelBytes;
using core::ChannelMap;
using core::ChannelValue;

namespace {

// A 2 x 2 picture: the top row red then green, the bottom row blue then half-clear white.
const ChannelBytes kRgba{0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0x40, 0xFF, 0xFF, 0xFF, 0x01};

// A null png leaves the key out of the map altogether, which is how the tests ask for a picture
// without PNG bytes.
ChannelValue picture(ChannelBytes rgba, std::int32_t width, std::int32_t height, ChannelValue png = {})
{
    ChannelMap map{{"rgba", std::move(rgba)}, {"width", width}, {"height", height}};
    if (!png.isNull())
        map.emplace("png", std::move(png));
    return map;
}

// The clipboard takes movable global blocks. Once SetClipboardData accepts one the system owns it,
// so callers do not free it.
HGLOBAL globalOf(const void *data, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

// Puts each (format, block) on the clipboard, alone.
void place(HWND owner, const std::vector<std::pair<UINT, HANDLE>> &formats)
{
    // In a helper a failed ASSERT leaves only the helper; the calling test carries on with the
    // clipboard as it was.
    ASSERT_TRUE(OpenClipboardWithRetry(owner));
    // Frees the old contents and makes this window the clipboard's owner, which has to happen
    // before data is set.
    EmptyClipboard();
    for (const auto &[format, data] : formats)
        SetClipboardData(format, data);
    CloseClipboard();
}

// Returns a copy, because the block belongs to the clipboard and must not be used after it is
// closed. It is empty when the clipboard cannot be opened or lacks the format. GlobalSize may be
// larger than the size asked for, so callers compare only the leading bytes.
ChannelBytes clipboardBlock(HWND owner, UINT format)
{
    ChannelBytes bytes;
    if (!OpenClipboardWithRetry(owner))
        return bytes;
    if (HANDLE block = GetClipboardData(format)) {
        const auto *data = static_cast<const std::uint8_t *>(GlobalLock(block));
        if (data)
            bytes.assign(data, data + GlobalSize(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return bytes;
}

bool available(HWND owner, UINT format)
{
    if (!OpenClipboardWithRetry(owner))
        return false;
    const bool there = IsClipboardFormatAvailable(format);
    CloseClipboard();
    return there;
}

HANDLE textBlock(const wchar_t *text)
{
    // The added character is the terminating zero that CF_UNICODETEXT requires: "kept" takes 5
    // characters, 10 bytes.
    return globalOf(text, (wcslen(text) + 1) * sizeof(wchar_t));
}

// A 3 x 2 bitmap of one colour.
HBITMAP solidBitmap()
{
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 3;
    // A negative height makes the rows run top-down. Width and height differ, so swapping them
    // would show in the encoded PNG.
    format.bmiHeader.biHeight = -2;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto *pixels = static_cast<std::uint32_t *>(bits);
    // Six pixels are the whole 3 x 2 bitmap, since 32-bit rows need no padding. The top byte of
    // each pixel stays zero.
    for (int i = 0; i < 6; ++i)
        pixels[i] = 0x00E08020;
    return bitmap;
}

// Builds a DROPFILES header followed by wide names, each closed by a zero, with one more zero to
// end the list. With ended false that last zero is missing: three names of 17 characters give 20 +
// 3 * 18 * 2 = 128 bytes, and the block stops right after the third name's own zero.
HANDLE dropBlock(int count, bool ended = true)
{
    std::wstring names;
    for (int i = 0; i < count; ++i)
        names += L"C:\\files\\" + std::to_wstring(1000 + i) + L".txt" + L'\0';
    if (ended)
        names += L'\0';
    std::vector<std::uint8_t> block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    DROPFILES header{};
    // The byte offset from the start of the block to the first name, which here follows the header
    // directly.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
    return globalOf(block.data(), block.size());
}

class ClipboardTest : public ::testing::Test {
protected:
    // Unlike the overlay tests this does not wait for the first frame; the clipboard calls need
    // only a window handle.
    void SetUp() override
    {
        systemCalls().registerHotKey = [](HWND, int, UINT, UINT) { return TRUE; };
        systemCalls().unregisterHotKey = [](HWND, int) { return TRUE; };
        window = std::make_unique<EngineWindow>(EngineProject{}, stubFactory({}, &engine));
        ASSERT_TRUE(window->Create(L"a", 10, 10, 320, 200));
        app = std::make_unique<AppSide>(engine->appMessenger());
        owner = window->GetHandle();
    }

    void TearDown() override
    {
        app.reset();
        window.reset();
    }

    SystemCallsGuard guard;
    StubEngine *engine = nullptr;
    std::unique_ptr<EngineWindow> window;
    std::unique_ptr<AppSide> app;
    HWND owner = nullptr;
};

} // namespace

TEST_F(ClipboardTest, WritesABottomUpDibAndPngWhenGiven)
{
    EXPECT_EQ(app->success("velmora/window", "setClipboardImage", picture(kRgba, 2, 2)), ChannelValue(true));
    EXPECT_FALSE(available(owner, PngClipboardFormat())) << "no \"png\": only CF_DIB";
    const ChannelBytes dib = clipboardBlock(owner, CF_DIB);
    // A 40-byte header and 2 * 2 * 4 = 16 bytes of pixels. This is asserted before the header is
    // copied and the pixels are cut out.
    ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER) + 16);
    BITMAPINFOHEADER header{};
    std::memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 2);
    EXPECT_EQ(header.biHeight, 2) << "positive: bottom-up";
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(header.biSizeImage, 16u);
    // The bottom row first, blue, green, red, alpha (kept).
    const ChannelBytes pixels(dib.begin() + 40, dib.begin() + 56);
    // The blue pixel 00 00 FF 40 of the source's second row comes first, as FF 00 00 40; the red
    // one, FF 00 00 FF, opens the second half as 00 00 FF FF.
    EXPECT_EQ(pixels, (ChannelBytes{0xFF, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0x80}));

    // Only the signature is real, and the write still succeeds: the PNG bytes are placed as given,
    // without being decoded.
    const ChannelBytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    EXPECT_TRUE(WriteClipboardImage(owner, picture(kRgba, 2, 2, png)));
    EXPECT_TRUE(available(owner, CF_DIB));
    const ChannelBytes placed = clipboardBlock(owner, PngClipboardFormat());
    ASSERT_GE(placed.size(), png.size());
    EXPECT_TRUE(std::equal(png.begin(), png.end(), placed.begin()));
}

TEST_F(ClipboardTest, AMismatchedPictureLeavesTheClipboardAlone)
{
    // The text is the witness: a refusal must come before the clipboard is emptied, or the text
    // would be lost.
    place(owner, {{CF_UNICODETEXT, textBlock(L"kept")}});
    const ChannelBytes fifteen(kRgba.begin(), kRgba.end() - 1);
    EXPECT_EQ(app->success("velmora/window", "setClipboardImage", picture(fifteen, 2, 2)), ChannelValue(false));
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so the size check has to
    // calculate in a wider type.
    EXPECT_FALSE(WriteClipboardImage(owner, picture(kRgba, 65536, 65536)));
    EXPECT_FALSE(WriteClipboardImage(owner, ChannelValue(kRgba)));
    EXPECT_TRUE(available(owner, CF_UNICODETEXT));
    EXPECT_FALSE(available(owner, CF_DIB));
}

TEST_F(ClipboardTest, ReadsPicturesAsPng)
{
    // A bitmap alone is encoded.
    place(owner, {{CF_BITMAP, solidBitmap()}});
    auto read = ReadClipboard(owner);
    ASSERT_TRUE(read);
    const ChannelBytes *png = read->at("png").get<ChannelBytes>();
    ASSERT_TRUE(png);
    ASSERT_TRUE(core::pngHeaderOk(png->data(), png->size()));
    // The signature, chunk length and chunk type fill bytes 0 to 15. Width and height follow as
    // big-endian 32-bit numbers, so their lowest bytes are 19 and 23.
    EXPECT_EQ((*png)[19], 3) << "width 3";
    EXPECT_EQ((*png)[23], 2) << "height 2";

    // PNG bytes are handed over as they are; a bad PNG block gives way to the bitmap.
    ChannelBytes given = *png;
    // The bytes were copied into given because png points into read, which the next line replaces.
    place(owner, {{PngClipboardFormat(), globalOf(given.data(), given.size())}});
    read = ReadClipboard(owner);
    ASSERT_TRUE(read);
    const ChannelBytes &back = *read->at("png").get<ChannelBytes>();
    ASSERT_GE(back.size(), given.size());
    EXPECT_TRUE(std::equal(given.begin(), given.end(), back.begin()));

    const char notPng[] = "\x89PNG\r\n\x1a\n but no header at all";
    place(owner, {{PngClipboardFormat(), globalOf(notPng, sizeof notPng)}, {CF_BITMAP, solidBitmap()}});
    read = ReadClipboard(owner);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("png").get<ChannelBytes>()->at(23), 2) << "encoded from the bitmap";

    // Text with a picture (as some editors copy) is text: nothing to paste as a picture.
    place(owner, {{CF_UNICODETEXT, textBlock(L"caption")}, {CF_BITMAP, solidBitmap()}});
    // No value at all, rather than a map without "png"; through the channel the same case arrives
    // as a null value, as the next call checks.
    EXPECT_FALSE(ReadClipboard(owner));
    place(owner, {{CF_UNICODETEXT, textBlock(L"only text")}});
    EXPECT_EQ(app->success("velmora/window", "clipboard"), ChannelValue());
}

TEST_F(ClipboardTest, ReadsTheFirstHundredFiles)
{
    place(owner, {{CF_HDROP, dropBlock(150)}, {CF_BITMAP, solidBitmap()}});
    const ChannelValue read = app->success("velmora/window", "clipboard");
    const auto *files = core::FindMapValue(read, "files");
    ASSERT_TRUE(files);
    const auto *list = files->get<core::ChannelList>();
    ASSERT_TRUE(list);
    // Names run from 1000 to 1149 and the reading stops after 100, so the last one is 1099. Files
    // also win over the bitmap: there is no "png" key.
    ASSERT_EQ(list->size(), 100u);
    EXPECT_EQ(list->front(), ChannelValue("C:\\files\\1000.txt"));
    EXPECT_EQ(list->back(), ChannelValue("C:\\files\\1099.txt"));
    EXPECT_EQ(core::FindMapValue(read, "png"), nullptr);

    // A list without its end is not walked, and the bitmap beside it is not taken instead.
    place(owner, {{CF_HDROP, dropBlock(3, false)}, {CF_BITMAP, solidBitmap()}});
    const auto broken = ReadClipboard(owner);
    // Either no result or a map without these keys passes; testing broken first avoids reading an
    // empty optional.
    EXPECT_FALSE(broken && broken->count("files")) << "no names read from a broken list";
    EXPECT_FALSE(broken && broken->count("png"));
}

TEST_F(ClipboardTest, AClipboardHeldElsewhereGivesUpAfterAboutTwoHundredMs)
{
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread opens and closes the clipboard with its own window, because both the clipboard
    // and the window must be released by the thread that took them. The ten-second limit ends it
    // even if the release never comes.
    std::thread holder([held, release] {
        HWND own = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        OpenClipboard(own);
        SetEvent(held);
        WaitForSingleObject(release, 10000);
        CloseClipboard();
        DestroyWindow(own);
    });
    // The clock may start only once the other thread really holds the clipboard.
    WaitForSingleObject(held, 5000);
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(ReadClipboard(owner));
    const ULONGLONG elapsed = GetTickCount64() - start;
    // The lower limit proves that opening was retried and not given up at once; it sits below 200
    // because the tick count moves in coarse steps.
    EXPECT_GE(elapsed, 180u);
    EXPECT_LT(elapsed, 2000u);
    EXPECT_FALSE(WriteClipboardImage(owner, picture(kRgba, 2, 2)));
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    // After the join the clipboard is certainly closed, so the same write now succeeds and the
    // earlier refusal came from the holder.
    EXPECT_TRUE(WriteClipboardImage(owner, picture(kRgba, 2, 2)));
}
