#pragma once

#include <QByteArray>
#include <QtGlobal>

class QImage;

namespace velmora::screenshot {

// An RGBA8888 picture as a standard PNG (8-bit RGBA, no interlacing, each row Sub-filtered)
// at zlib level 1, with bands of rows deflated side by side on the thread pool: each band is a
// raw deflate run flushed to a byte boundary, so the bands joined are one zlib stream whose
// checksum is the bands' checksums combined. Empty for a null picture, another format or a
// failed deflate.
QByteArray encodeRgbaPng(const QImage &rgba);

// The same for premultiplied ARGB32 pixels (rows of width x 4 bytes, the byte order of
// QImage::Format_ARGB32_Premultiplied), which become straight RGBA8888 in place on the way,
// each band's rows on its own thread.
QByteArray straightenAndEncodePng(uchar *pixels, int width, int height);

} // namespace velmora::screenshot
