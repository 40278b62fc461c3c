#pragma once

#include "channel_value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::runner::core {

// Every character a digit 0 to 9 or "+".
bool IsDialableNumber(std::string_view text);

// The number "dial" may call: a string of 1 to 21 dialable characters.
std::optional<std::string> dialableNumberOf(const ChannelValue &argument);
std::optional<std::string> dialableNumber(std::string_view text);

// The link "openUrl" may open: a string of at most 2,048 bytes that begins exactly with
// "https://" or "http://", holds no control character or backslash, and has a host (a name, an
// IPv4 address or a bracketed IPv6 one, with an optional numeric port) and no user
// information. The result is fully percent-encoded: every byte outside the URL characters
// (a space, a quote, anything not ASCII, in the host too) becomes %XX, so nothing in it can
// split the command line of the program that opens it.
std::optional<std::string> openableUrlOf(const ChannelValue &argument);
std::optional<std::string> openableUrl(std::string_view text);

// Whether `byteCount` bytes hold an edge x edge picture of 4 bytes a pixel; computed in
// 64 bits, so a huge edge cannot wrap around to a small count.
bool holdsSquareRgba(std::size_t byteCount, std::int64_t edge);

// The badge picture of {"pixels": bytes, "size": int32}: the pixel bytes and the edge, when
// both are of those kinds and the bytes hold the picture. Further bytes are ignored.
struct BadgePixels {
    const std::uint8_t *rgba = nullptr;
    std::int32_t edge = 0;
};
std::optional<BadgePixels> badgePixelsOf(const ChannelValue &argument);

// Straight RGBA pixels as the BGRA a Windows DIB holds (alpha as it is).
void rgbaToBgra(const std::uint8_t *rgba, std::uint8_t *bgra, std::size_t pixelCount);

inline constexpr std::int32_t kDefaultThumbnailSize = 480;
// The "size" of a thumbnail request: a 32-bit int as it is, the default for anything else
// (a 64-bit int is not taken).
std::int32_t thumbnailSizeOf(const ChannelValue &argument);

// A path that names a file on a drive: a letter, a colon and a separator, and no NUL. UNC
// ("\\server\share"), device ("\\.\", "\\?\") and relative paths are none: the shell would
// connect to a named server or open a device for them.
bool isDriveAbsolutePath(std::string_view utf8);

// Logical units (96 a inch) in physical pixels at `dpi`, truncated toward zero.
int scaleLogical(int logical, unsigned dpi);

// A work area in physical pixels (left, top, right, bottom) as [left, top, width, height] in
// logical units at `dpi`, unrounded.
std::array<double, 4> logicalWorkArea(long left, long top, long right, long bottom, unsigned dpi);

// A window's rectangle: left, top, width, height.
struct WindowRect {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
    long right() const { return left + width; }
    long bottom() const { return top + height; }
    bool operator==(const WindowRect &) const = default;
};

inline constexpr int kPreviewWidth = 800;
inline constexpr int kPreviewHeight = 600;
inline constexpr int kPreviewTopOffset = 32;

// Where the preview window opens beside the main window, all in the pixels of `workArea` at
// `dpi` (96 a logical inch): 800 x 600 logical pixels (rounded as MulDiv rounds) cut to the
// work area; right of the main window when it fits there, else left of it when that fits, else
// overlapping its right edge by half its width; its top 32 logical pixels below the main
// window's top; kept inside the work area.
WindowRect previewPlacement(const WindowRect &main, const WindowRect &workArea, unsigned dpi);

} // namespace velmora::runner::core
