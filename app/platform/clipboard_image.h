#pragma once

// Pictures to the system clipboard. The runner owns the native clipboard, so a picture goes
// over the window channel as straight RGBA pixels and as PNG ("setClipboardImage").

#include "platform/method_channel.h"

#include <QByteArray>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

namespace velmora {

// 8192 x 8192; the runner refuses anything larger as well.
inline constexpr qint64 kClipboardPixelLimit = 67'108'864;

// The one setting of the image reader's allocation limit, which is process-wide: raised so that
// a picture at the clipboard's pixel limit decodes (Qt's default stops short of 8192 x 8192 x 4
// bytes). Called once at start-up; no reader changes it (a concurrent decode would fail), each
// checks the size its picture's header declares instead.
void raiseImageAllocationLimit();

// Decodes the first frame of an encoded picture off the UI thread and hands it to the
// clipboard. False when the header declares more than kClipboardPixelLimit pixels (nothing is
// decoded then), when either encoding yields nothing, or when the runner refused it. Bytes that
// are no picture throw FormatException.
QCoro::Task<bool> copyImageBytes(QByteArray bytes, ChannelMessenger *messenger = ChannelMessenger::main());

// Invokes "setClipboardImage" with {"png", "rgba", "width", "height"}; the reply counts only
// when it is exactly true. A missing handler answers false; an error reply is logged
// ("Screenshot clipboard: " and the error) and answers false.
QCoro::Task<bool> copyImageToClipboard(QByteArray png, QByteArray rgba, int width, int height,
                                       ChannelMessenger *messenger = ChannelMessenger::main());

} // namespace velmora
