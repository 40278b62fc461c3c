#pragma once

// The chat background page's pure decisions: the swatches and how they are stored, the names
// of copied pictures, and which replaced picture may be deleted.

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

namespace velmora::chat_background {

// Light grey, pale green, pale beige, pale blue, dark slate.
constexpr std::array<QRgb, 5> kSwatches{0xFFEDEDEDu, 0xFFDCE7DDu, 0xFFE7E1D8u, 0xFFDCE5EDu, 0xFF282E35u};

// "#" and the alpha-red-green-blue value in lower-case hex without leading zeros.
QString swatchValue(QRgb color);

// "<room>_<µs><.ext>": the picked file's last extension, dot included (nothing without one).
QString pictureFileName(std::int64_t roomId, std::int64_t micros, const QString &pickedPath);

// Whether the old value is a picture this page may delete once `replacement` is stored: it is
// not empty, not a colour, differs from the new value, and is a regular file whose canonical
// folder is the canonical `backgroundsDir` (no "..", no link leading out).
bool removablePicture(const QString &old, const QString &replacement, const QString &backgroundsDir);

} // namespace velmora::chat_background
