#pragma once

#include "channel_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::runner::core {

// The most pixels a capture, and a picture put on or read from the clipboard, may have.
inline constexpr std::int64_t kMaxCapturePixels = 67'108'864;
// The longest PNG block read from or put on the clipboard.
inline constexpr std::size_t kMaxClipboardPngBytes = 268'435'455;
// The class of the runner's own capture overlay.
inline constexpr std::string_view kOverlayClassName = "VELMORA_SCREENSHOT_OVERLAY";

// Whether a width x height picture may be captured: both sides at least 1 and the product,
// taken in 64 bits, within kMaxCapturePixels.
bool captureAreaOk(std::int64_t width, std::int64_t height);

// What the capture needs to know of a top-level window.
struct WindowDescriptor {
    bool visible = false;
    bool minimised = false;
    std::uint32_t extendedStyle = 0;
    // The desktop window manager's cloaked state, when it could be read.
    std::optional<std::uint32_t> cloaked;
    std::string className; // UTF-8
};

inline constexpr std::uint32_t kExStyleTransparent = 0x00000020; // WS_EX_TRANSPARENT
inline constexpr std::uint32_t kExStyleToolWindow = 0x00000080;  // WS_EX_TOOLWINDOW
inline constexpr std::uint32_t kExStyleAppWindow = 0x00040000;   // WS_EX_APPWINDOW

// Whether the window is one a user would frame: visible, not minimised, not click-through,
// not a tool window (unless it asks for a taskbar button), not cloaked, and none of the
// desktop's, tooltips', shadows' or our own overlay's classes. The main window counts.
bool isCapturableWindow(const WindowDescriptor &window);

// Edges of a rectangle in screen pixels; right and bottom are outside it.
struct ScreenEdges {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    bool operator==(const ScreenEdges &) const = default;
};

// A window's rectangle in a capture's "windows": relative to the virtual screen's origin.
struct CaptureWindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const CaptureWindowRect &) const = default;
};

// `window` clipped to `screen` and made relative to its origin; none when nothing is left
// or what is left is 3 pixels or less either way.
std::optional<CaptureWindowRect> windowRectInCapture(const ScreenEdges &window, const ScreenEdges &screen);

// The covered area of "enterCapture": {"left", "top", "width", "height"} read as ints (a
// 64-bit one by its low 32 bits, anything else as 0). A side below 1 is the error ARGUMENT,
// a far edge past the int range the error CAPTURE_WINDOW.
struct CaptureArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const CaptureArea &) const = default;
};
std::variant<CaptureArea, ReplyError> captureAreaOf(const ChannelValue &argument);
ReplyError captureWindowError();

// Straight RGBA rows, top row first, as the pixels of a bottom-up 32-bit DIB: stored row i is
// image row height - 1 - i, each pixel blue, green, red, alpha (alpha as it is).
void rgbaToBottomUpBgra(const std::uint8_t *rgba, std::uint8_t *bgra, std::int32_t width, std::int32_t height);

// Whether `byteCount` bytes are exactly a width x height RGBA picture the clipboard takes:
// positive sides, at most kMaxCapturePixels; all in 64 bits.
bool clipboardImageSizeOk(std::size_t byteCount, std::int64_t width, std::int64_t height);

// The picture of a "setClipboardImage" argument: "rgba" bytes, "width" and "height" 32-bit
// ints that hold it exactly, and "png" when it is non-empty bytes. It points into the argument.
struct ClipboardImage {
    const ChannelBytes *rgba = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const ChannelBytes *png = nullptr;
};
std::optional<ClipboardImage> clipboardImageOf(const ChannelValue &argument);

// Whether a clipboard block is a PNG worth reading: 1 to kMaxClipboardPngBytes bytes that
// begin with the signature and an IHDR chunk whose sides are positive and within
// kMaxCapturePixels. Reads only the header.
bool pngHeaderOk(const std::uint8_t *data, std::size_t size);

// Whether a CF_HDROP block is whole: its DROPFILES header lies inside it, the names begin
// after the header, and the list of names (wide or narrow, as the header says) ends with its
// double NUL inside the block.
bool dropFilesHeaderOk(const std::uint8_t *data, std::size_t size);

} // namespace velmora::runner::core
