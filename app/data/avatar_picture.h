#pragma once

// The avatar's picture pipeline: the picked file's bytes made into a bounded upright RGBA
// picture, the crop square moved and zoomed under a fixed frame, and the chosen square
// rendered into the small JPEG that is uploaded. Decoding and encoding run off the UI thread.

#include <QByteArray>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <exception>
#include <qcoro/qcorotask.h>

namespace velmora {

// 8-bit RGBA, 4 bytes a pixel, rows top to bottom.
struct AvatarSource {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// "unreadable" or "small".
class AvatarRejected : public std::exception {
public:
    explicit AvatarRejected(QString reason) : reason(std::move(reason)) {}
    const char *what() const noexcept override { return "AvatarRejected"; }
    QString reason;
};

namespace avatar {
// Picked files over this size are refused before they are read.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// Pictures declaring more pixels are refused before they are decoded.
constexpr qint64 kMaxDeclaredPixels = 100'000'000;
// The decoder's own allocation limit, in MiB.
constexpr int kAllocationLimitMiB = 512;
// A JPEG longer than this is decoded scaled down to it before averaging.
constexpr int kScaledDecodeSide = 2560;
constexpr int kSourceSide = 1280;
constexpr int kMinSide = 16;
constexpr int kAvatarSide = 256;
constexpr int kJpegQuality = 82;
} // namespace avatar

// The synchronous decode behind loadAvatarSource (any thread).
AvatarSource decodeAvatarSource(const QByteArray &bytes);
// On a background worker; fails with AvatarRejected.
QCoro::Task<AvatarSource> loadAvatarSource(QByteArray bytes);

// Standard base64 of a JPEG of the chosen square, at most 256 by 256, over white.
QString renderAvatarNow(const AvatarSource &source, const QRectF &square);
QCoro::Task<QString> renderAvatar(AvatarSource source, QRectF square);

// The side limits of the crop square of a width x height picture.
struct CropLimits {
    double smallest = 0;
    double largest = 0;
};
CropLimits cropLimits(int width, int height);
// The centred square of the shorter side.
QRectF startCrop(int width, int height);
// The on-screen frame in a picture area of that size.
QRectF cropFrame(QSizeF area);
// Where the picture is drawn so that `crop` exactly covers `frame`.
QRectF pictureRect(const QRectF &frame, const QRectF &crop, int width, int height);

// The square after a gesture from `start` (focal point p0) to p1 with zoom z: the source point
// under p0 stays under p1, the side within its limits, the square inside the picture.
QRectF transformCrop(const QRectF &start, QPointF p0, QPointF p1, double z, const QRectF &frame, int width,
                     int height);

} // namespace velmora

Q_DECLARE_METATYPE(velmora::AvatarSource)
