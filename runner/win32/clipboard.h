#pragma once

#include "core/channel_value.h"
#include "win32_headers.h"

#include <optional>

namespace velmora::runner::win32 {

// The clipboard's registered "PNG" format (0 when it could not be registered).
UINT PngClipboardFormat();

// OpenClipboard for `owner`, tried 10 times with 20 ms between tries: about 200 ms for a
// program that holds it.
bool OpenClipboardWithRetry(HWND owner);

// What the clipboard offers a paste: {"files": the first 100 paths} when it holds a file list
// (nothing else is looked at then), none when it holds text, else {"png": bytes} of its
// picture, given as PNG or encoded from its bitmap; none for anything else. Each block is
// checked before it is read: a PNG's header, a bitmap's sides, a file list's DROPFILES header.
std::optional<core::ChannelMap> ReadClipboard(HWND owner);

// Puts a "setClipboardImage" picture on the clipboard as a bottom-up CF_DIB and, when the
// argument has "png", as PNG as well; false when the argument is no picture, the clipboard
// cannot be opened or neither format was placed.
bool WriteClipboardImage(HWND owner, const core::ChannelValue &argument);

// The bitmap as PNG bytes through GDI+ (started once, never shut down); empty on failure.
core::ChannelBytes EncodeBitmapAsPng(HBITMAP bitmap);

} // namespace velmora::runner::win32
