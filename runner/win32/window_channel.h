#pragma once

#include "core/channel_value.h"
#include "win32_headers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::runner::win32 {

class EngineWindow;
class MethodResult;

inline constexpr const char *kWindowChannelName = "velmora/window";

// The runner's end of velmora/window on the main engine: each method of the channel's
// contract, compared exactly and in the contract's order, answered once on the UI thread.
// Malformed arguments answer false, null or a default; only "thumbnail", "enterCapture" and
// "openMediaPreview" answer with errors. Any other method is "not implemented".
void HandleWindowCall(EngineWindow &window, const core::MethodCall &call,
                      std::unique_ptr<MethodResult> result);

// An icon of size x size pixels from straight RGBA bytes (further bytes ignored); none when
// there are too few bytes or the system cannot make it.
HICON CreateIconFromRgba(const std::uint8_t *rgba, std::size_t byteCount, int size);

// Puts the window's badge icon and text on its taskbar button (none removes the overlay).
// The taskbar list is made on first use; when it cannot be, nothing changes and the next call
// tries again.
void ApplyTaskbarBadge(EngineWindow &window);

// The shell's thumbnail of a file, never an icon in its place: {"width", "height", "pixels"
// (blue, green, red, alpha; top row first)}, or none.
std::optional<core::ChannelMap> LoadShellThumbnail(const std::wstring &path, int size);

// Whether some program handles "tel:" links.
bool CanDial();

// Whether `path` names a regular file on a disk: no directory, device or pipe, and no link
// that points elsewhere.
bool IsRegularDiskFile(const std::wstring &path);

} // namespace velmora::runner::win32
