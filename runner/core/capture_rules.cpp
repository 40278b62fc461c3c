/*
 * Decides which windows, areas and clipboard blocks are acceptable and does the arithmetic that
 * goes with them, without calling the window system. The pixel cap in captureAreaOk is the common
 * base: raw clipboard pictures and PNG headers are both measured by it. The functions share no
 * mutable state and can be called in any order. Those that inspect raw blocks take a pointer and a
 * size, and compare the size with the header's length before reading a byte.
 */
#include "capture_rules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace velmora::runner::core {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The body of an IHDR chunk: two 4-byte sides and five single-byte fields.
constexpr std::size_t kIhdrLength = 13;
constexpr std::size_t kDropFilesHeader = 20; // pFiles, pt.x, pt.y, fNC, fWide
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The class names of windows nobody frames: the desktop, tooltips, shadows, a window-snapping
// tool's overlay and our own overlay.
constexpr std::string_view kRefusedClasses[] = {"Progman",   "WorkerW",         "tooltips_class32",
                                                "SysShadow", "AltsnapOverlay", kOverlayClassName};

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign bit
// of an int. The bytes 00 00 01 00 give 256.
std::uint32_t bigEndian32(const std::uint8_t *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint32_t littleEndian32(const std::uint8_t *at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

} // namespace

// The cap itself is allowed: 8192 x 8192 is exactly 67,108,864 and passes, 8193 x 8192 does not.
bool captureAreaOk(std::int64_t width, std::int64_t height)
{
    // Each side at most the pixel cap first, so the product cannot overflow.
    return width >= 1 && height >= 1 && width <= kMaxCapturePixels && height <= kMaxCapturePixels &&
           width * height <= kMaxCapturePixels;
}

bool isCapturableWindow(const WindowDescriptor &window)
{
    if (!window.visible || window.minimised)
        return false;
    if (window.extendedStyle & kExStyleTransparent)
        return false;
    if ((window.extendedStyle & kExStyleToolWindow) && !(window.extendedStyle & kExStyleAppWindow))
        return false;
    // A state that could not be read counts as not cloaked, so the window stays in the running.
    if (window.cloaked && *window.cloaked != 0)
        return false;
    return std::find(std::begin(kRefusedClasses), std::end(kRefusedClasses), window.className) ==
           std::end(kRefusedClasses);
}

// Intersects the two rectangles, then subtracts the screen's origin, which may be negative. With a
// screen from -1920 to 1920, a window from -2000 to -1000 is clipped to -1920..-1000 and comes out
// as left 0, width 920.
std::optional<CaptureWindowRect> windowRectInCapture(const ScreenEdges &window, const ScreenEdges &screen)
{
    const std::int64_t left = std::max(window.left, screen.left);
    const std::int64_t top = std::max(window.top, screen.top);
    const std::int64_t right = std::min(window.right, screen.right);
    const std::int64_t bottom = std::min(window.bottom, screen.bottom);
    // Without any overlap the difference is zero or negative, so this one test also covers windows
    // outside the screen.
    if (right - left <= 3 || bottom - top <= 3)
        return std::nullopt;
    // Inside a screen of at most kMaxCapturePixels pixels: every figure fits an int.
    return CaptureWindowRect{std::int32_t(left - screen.left), std::int32_t(top - screen.top),
                             std::int32_t(right - left), std::int32_t(bottom - top)};
}

ReplyError captureWindowError()
{
    return ReplyError{"CAPTURE_WINDOW", "Could not create the desktop capture overlay", {}};
}

std::variant<CaptureArea, ReplyError> captureAreaOf(const ChannelValue &argument)
{
    // Missing or non-integer entries come back as 0: a usable origin, but a size that the next
    // check refuses. The 32-bit results are widened so that the sums below cannot overflow.
    const std::int64_t left = GetIntArgument(argument, "left", 0);
    const std::int64_t top = GetIntArgument(argument, "top", 0);
    const std::int64_t width = GetIntArgument(argument, "width", 0);
    const std::int64_t height = GetIntArgument(argument, "height", 0);
    if (width < 1 || height < 1)
        return ReplyError{"ARGUMENT", "width and height are required", {}};
    // A rectangle whose far edge lies past the coordinate range is no place on a desktop.
    if (left + width > kIntMax || top + height > kIntMax)
        return captureWindowError();
    // The far edges are exclusive: left -100 with width 300 gives right 200.
    return CaptureArea{std::int32_t(left), std::int32_t(top), std::int32_t(left + width),
                       std::int32_t(top + height)};
}

// Both buffers must hold width * height * 4 bytes and must not overlap, because a row written
// early would destroy a source row that is still to be read.
void rgbaToBottomUpBgra(const std::uint8_t *rgba, std::uint8_t *bgra, std::int32_t width, std::int32_t height)
{
    // A negative side would turn into a huge std::size_t in the offsets below.
    if (width <= 0 || height <= 0)
        return;
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (std::int32_t i = 0; i < height; ++i) {
        // With height 3, stored rows 0, 1 and 2 come from image rows 2, 1 and 0.
        const std::uint8_t *in = rgba + std::size_t(height - 1 - i) * rowBytes;
        std::uint8_t *out = bgra + std::size_t(i) * rowBytes;
        for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
}

bool clipboardImageSizeOk(std::size_t byteCount, std::int64_t width, std::int64_t height)
{
    // The area check has to come first, since it bounds the product on the right. A 2 x 3 picture
    // needs exactly 24 bytes.
    return captureAreaOk(width, height) && std::uint64_t(byteCount) == std::uint64_t(width * height) * 4;
}

std::optional<ClipboardImage> clipboardImageOf(const ChannelValue &argument)
{
    const ChannelValue *rgba = FindMapValue(argument, "rgba");
    const ChannelValue *width = FindMapValue(argument, "width");
    const ChannelValue *height = FindMapValue(argument, "height");
    // A missing key and a value of another type both end as a null pointer, so the test below
    // handles them alike. Unlike in captureAreaOf, a 64-bit side is not narrowed here but refused.
    const ChannelBytes *pixels = rgba ? rgba->get<ChannelBytes>() : nullptr;
    const std::int32_t *w = width ? width->get<std::int32_t>() : nullptr;
    const std::int32_t *h = height ? height->get<std::int32_t>() : nullptr;
    if (!pixels || !w || !h || !clipboardImageSizeOk(pixels->size(), *w, *h))
        return std::nullopt;
    const ChannelValue *png = FindMapValue(argument, "png");
    const ChannelBytes *pngBytes = png ? png->get<ChannelBytes>() : nullptr;
    // Empty PNG bytes count as absent and do not spoil the picture.
    if (pngBytes && pngBytes->empty())
        pngBytes = nullptr;
    return ClipboardImage{pixels, *w, *h, pngBytes};
}

bool pngHeaderOk(const std::uint8_t *data, std::size_t size)
{
    // Signature, then the first chunk: length, "IHDR", width, height.
    constexpr std::size_t kHeader = kPngSignature.size() + 16;
    // The 24 bytes required here cover every read below: 8 of signature, 4 of chunk length, 4 of
    // chunk name and 4 for each side.
    if (!data || size < kHeader || size > kMaxClipboardPngBytes)
        return false;
    if (std::memcmp(data, kPngSignature.data(), kPngSignature.size()) != 0)
        return false;
    const std::uint8_t *chunk = data + kPngSignature.size();
    if (bigEndian32(chunk) != kIhdrLength || std::memcmp(chunk + 4, "IHDR", 4) != 0)
        return false;
    const std::uint32_t width = bigEndian32(chunk + 8);
    const std::uint32_t height = bigEndian32(chunk + 12);
    // The format's sides are at most 2^31 - 1.
    if (width > std::uint32_t(kIntMax) || height > std::uint32_t(kIntMax))
        return false;
    return captureAreaOk(width, height);
}

bool dropFilesHeaderOk(const std::uint8_t *data, std::size_t size)
{
    if (!data || size < kDropFilesHeader)
        return false;
    const std::uint32_t namesAt = littleEndian32(data);
    const bool wide = littleEndian32(data + 16) != 0;
    const std::size_t unit = wide ? 2 : 1;
    // An offset equal to size passes, but then the loop has nothing to read and the block is
    // refused.
    if (namesAt < kDropFilesHeader || namesAt > size)
        return false;
    // Names, each ended by a NUL, and an empty name at the end: two NULs in a row, or one at
    // the very start of an empty list.
    bool previousWasNul = true;
    // For narrow names "a", NUL, NUL the flag goes false, then true, and the second NUL returns
    // true. Wide text advances two bytes at a time, so a single zero byte inside a character is
    // not taken for an end.
    for (std::size_t at = namesAt; at + unit <= size; at += unit) {
        const bool nul = wide ? (data[at] == 0 && data[at + 1] == 0) : data[at] == 0;
        if (nul && previousWasNul)
            return true;
        previousWasNul = nul;
    }
    return false;
}

} // namespace velmora::runner::core
