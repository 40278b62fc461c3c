/*
 * Turns picked image bytes into a tightly packed RGBA buffer, moves a crop square over it, and
 * encodes the chosen square as base64 JPEG text. The crop arithmetic and renderAvatarNow both use
 * source pixels, while frames and gesture points are in screen units; the ratio of frame width to
 * crop width converts between them. The two coroutines hand their arguments to a pool job that
 * calls the synchronous function. Nothing is shared between calls.
 */
#include "data/avatar_picture.h"

#include "core/async/thread_pool.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

[[noreturn]] void unreadable()
{
    throw AvatarRejected(QStringLiteral("unreadable"));
}

// Keeps the proportions to the nearest pixel: 6000x4000 with side 2560 gives 2560x1707. The floor
// of 1 keeps a very thin picture from rounding to an empty size.
QSize sizeWithLongerSide(QSize size, int side)
{
    if (size.width() >= size.height())
        return {side, std::max(1, int(std::lround(double(size.height()) * side / size.width())))};
    return {std::max(1, int(std::lround(double(size.width()) * side / size.height()))), side};
}

} // namespace

AvatarSource decodeAvatarSource(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > avatar::kMaxFileBytes)
        unreadable();
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // Orientation metadata is applied on read, so the result may have its sides swapped against
    // reader.size(). The checks on the declared size use only the product and the longer side,
    // which a quarter turn leaves unchanged.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(avatar::kAllocationLimitMiB);
    if (!reader.canRead())
        unreadable();
    // The header decides before any pixel is decoded.
    const QSize declared = reader.size();
    // The product is taken in 64 bits because 50000 x 50000 already overflows an int. A format
    // that reports no size passes here and is held by the allocation limit.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > avatar::kMaxDeclaredPixels)
        unreadable();
    // The JPEG decoder scales while decoding, which keeps a large photo's pixels out of memory.
    if (declared.isValid() && reader.format() == "jpeg" &&
        std::max(declared.width(), declared.height()) > avatar::kScaledDecodeSide)
        reader.setScaledSize(sizeWithLongerSide(declared, avatar::kScaledDecodeSide));
    QImage image = reader.read(); // the first frame only
    if (image.isNull())
        unreadable();
    if (std::min(image.width(), image.height()) < avatar::kMinSide)
        throw AvatarRejected(QStringLiteral("small"));
    if (std::max(image.width(), image.height()) > avatar::kSourceSide)
        image = image.width() >= image.height()
                    ? image.scaledToWidth(avatar::kSourceSide, Qt::SmoothTransformation)
                    : image.scaledToHeight(avatar::kSourceSide, Qt::SmoothTransformation);
    // Fixes the byte order to R, G, B, A, whatever format the decoder produced.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    AvatarSource source;
    source.width = image.width();
    source.height = image.height();
    const qsizetype row = qsizetype(source.width) * 4;
    source.pixels.resize(row * source.height);
    // Copying row by row drops any stride of the image, leaving exactly width * 4 bytes a row as
    // renderAvatarNow expects.
    for (int y = 0; y < source.height; ++y)
        std::copy_n(image.constScanLine(y), row, source.pixels.data() + row * y);
    return source;
}

QCoro::Task<AvatarSource> loadAvatarSource(QByteArray bytes)
{
    // Named: GCC 12 destroys a capturing lambda written inside co_await more than once.
    auto decode = [bytes = std::move(bytes)] { return decodeAvatarSource(bytes); };
    co_return co_await runOnThreadPool(std::move(decode));
}

QString renderAvatarNow(const AvatarSource &source, const QRectF &square)
{
    // The size must match exactly, since the QImage below wraps this buffer without copying and
    // would otherwise read past its end.
    if (source.width <= 0 || source.height <= 0 ||
        source.pixels.size() != qsizetype(source.width) * source.height * 4)
        throw std::invalid_argument("Invalid avatar source");
    const QImage picture(reinterpret_cast<const uchar *>(source.pixels.constData()), source.width, source.height,
                         source.width * 4, QImage::Format_RGBA8888);
    const int m = std::min(source.width, source.height);
    // The side is settled first because the position limits depend on it; n <= m keeps them from
    // going negative. In a 100x60 source, a square at (50, -3) with side 80 becomes side 60 at
    // (40, 0).
    const int n = std::clamp(int(std::lround(square.width())), 1, m);
    const int x = std::clamp(int(std::lround(square.left())), 0, source.width - n);
    const int y = std::clamp(int(std::lround(square.top())), 0, source.height - n);
    QImage cut = picture.copy(x, y, n, n);
    if (n > avatar::kAvatarSide)
        cut = cut.scaled(avatar::kAvatarSide, avatar::kAvatarSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Made from pixels alone, so nothing of the picked file's metadata can reach the JPEG.
    QImage flat(cut.size(), QImage::Format_RGB32);
    // JPEG has no alpha, so transparent parts come out white.
    flat.fill(Qt::white);
    {
        // The scope ends the painter before the image is encoded.
        QPainter painter(&flat);
        painter.drawImage(0, 0, cut);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(avatar::kJpegQuality);
    if (!writer.write(flat))
        throw std::runtime_error("Avatar encoding failed");
    return QString::fromLatin1(out.data().toBase64());
}

QCoro::Task<QString> renderAvatar(AvatarSource source, QRectF square)
{
    auto render = [source = std::move(source), square] { return renderAvatarNow(source, square); };
    co_return co_await runOnThreadPool(std::move(render));
}

// 1000x800 gives 160 to 800, and 200x200 gives 64 to 200. Below 64 both limits equal the shorter
// side, so the square cannot be zoomed.
CropLimits cropLimits(int width, int height)
{
    const double m = std::min(width, height);
    return {std::min(std::max(m / 5, 64.0), m), m};
}

QRectF startCrop(int width, int height)
{
    const double m = std::min(width, height);
    return {(width - m) / 2, (height - m) / 2, m, m};
}

// Leaves 24 units on each side of the shorter direction: a 400x700 area gives a 352 square at (24,
// 174). The floor of 1 keeps later divisions by the frame's scale valid in a tiny area.
QRectF cropFrame(QSizeF area)
{
    const double f = std::max(1.0, std::min(std::min(area.width(), area.height()) - 48, 520.0));
    return {(area.width() - f) / 2, (area.height() - f) / 2, f, f};
}

QRectF pictureRect(const QRectF &frame, const QRectF &crop, int width, int height)
{
    if (crop.width() <= 0)
        return {};
    const double k = frame.width() / crop.width();
    return {frame.left() - crop.left() * k, frame.top() - crop.top() * k, width * k, height * k};
}

// Finds the picture's origin on screen (o0), the source point under p0 (a), then the origin that
// puts that point under p1 (o1). With a 400 frame at (0, 0), start (100, 0, 800, 800) in 1000x800,
// both points at (200, 200) and z = 2, a is (500, 400) and the result is (300, 200, 400, 400).
QRectF transformCrop(const QRectF &start, QPointF p0, QPointF p1, double z, const QRectF &frame, int width,
                     int height)
{
    const CropLimits limits = cropLimits(width, height);
    // Written as !(z > 0) so that NaN is refused too; a bad gesture leaves the square as it was.
    if (start.width() <= 0 || frame.width() <= 0 || !(z > 0) || !std::isfinite(z) || !std::isfinite(p0.x()) ||
        !std::isfinite(p0.y()) || !std::isfinite(p1.x()) || !std::isfinite(p1.y()))
        return start;
    const double f = frame.width();
    const double k0 = f / start.width();
    const QPointF o0 = frame.topLeft() - start.topLeft() * k0;
    const QPointF a = (p0 - o0) / k0;
    // Limiting the side before k1 is derived keeps the focal point in place when the zoom hits a
    // limit.
    double s = std::clamp(start.width() / z, limits.smallest, limits.largest);
    const double k1 = f / s;
    const QPointF o1 = p1 - a * k1;
    QPointF t = (frame.topLeft() - o1) / k1;
    s = std::clamp(s, limits.smallest, limits.largest);
    // The side never exceeds the shorter picture side, so the upper bounds stay at or above 0.
    // Near an edge this clamp wins over keeping the focal point under p1.
    t.setX(std::clamp(t.x(), 0.0, width - s));
    t.setY(std::clamp(t.y(), 0.0, height - s));
    return {t.x(), t.y(), s, s};
}

} // namespace velmora
