#pragma once

// Pictures of the bubbles ("image://bubble/<path>"): read on the engine's image thread, the
// header's size checked before anything is decoded, decoded straight at the shown width.

#include <QImage>
#include <QString>

class QQmlEngine;

namespace velmora {

// The most a bubble decodes from a file header: 16384 a side and 64 megapixels.
constexpr int kBubblePictureSide = 16384;
constexpr qint64 kBubblePictureArea = 64LL * 1024 * 1024;

// The picture at `targetWidth` pixels wide (the file's own size when 0 or wider), or a null
// image for a file that is unreadable, not a picture, or too large by its header.
QImage decodeBubblePicture(const QString &path, int targetWidth);

void installBubbleImages(QQmlEngine &engine);

} // namespace velmora
