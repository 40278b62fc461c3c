#pragma once

#include <QByteArray>

class QImage;

namespace velmora::screenshot {

// An RGBA8888 picture as a standard PNG (8-bit RGBA, no interlacing, each row Sub-filtered)
// at zlib level 1, with bands of rows deflated side by side on the thread pool: each band is a
// raw deflate run flushed to a byte boundary, so the bands joined are one zlib stream whose
// checksum is the bands' checksums combined. Empty for a null picture, another format or a
// failed deflate.
QByteArray encodeRgbaPng(const QImage &rgba);

} // namespace velmora::screenshot
