#pragma once

#include <QByteArray>
#include <QVariant>
#include <qcoro/qcorotask.h>

class QImage;

namespace velmora::runner {

// PNG bytes as a paste accepts them: at most 268,435,455 bytes that begin with the PNG
// signature and a header of positive sides within 67,108,864 pixels.
bool isAcceptablePng(const QByteArray &bytes);

// What the clipboard offers the composer: {"files": the first 100 local paths} when it
// holds a file list (nothing else is looked at then), null when it holds text, else
// {"png": bytes} of its picture (given as PNG, or encoded from an image), else null.
QCoro::Task<QVariant> readClipboard();

// The picture of a "setClipboardImage" argument: {"rgba" bytes, "width" int, "height"
// int} with positive sides, at most 67,108,864 pixels and exactly width x height x 4
// bytes of straight RGBA, rows from the top; a null image otherwise.
QImage clipboardImageOf(const QVariant &argument);

// Puts that picture on the clipboard, with the argument's "png" bytes (when there are any)
// as its PNG form; false when the argument is not a picture.
bool writeClipboardImage(const QVariant &argument);

} // namespace velmora::runner
