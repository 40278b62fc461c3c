/*
 * Prepares a picked picture for upload: checks its pixel count, decodes it, limits its longest
 * side and picks the smallest suitable encoding under an optional byte limit. `prepareImageNow`
 * does the work synchronously, and `prepareImage` runs it on a worker thread and brings the result
 * or error back to the awaiting caller. With `stripMetadata` the original bytes are never
 * returned, so an unreadable picture is an error; without it, such a picture passes through
 * unchanged.
 */
#include "data/image_prepare.h"

#include "core/api/api_exception.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <variant>

#include <qcoro/qcorofuture.h>

namespace velmora {

namespace {

constexpr int kLongestSide = 1920;
// Exactly 40,000,000 pixels, such as 8000 x 5000, still pass. The figure is repeated in the text
// of `kTooManyPixels`, so change both together.
constexpr qint64 kPixelLimit = 40'000'000;
constexpr int kFirstQuality = 82;
constexpr int kShrinkFirstQuality = 74;
constexpr int kShrinkQuality = 66;
constexpr double kShrinkFactor = 0.8;
constexpr int kShrinkSteps = 7;

const QString kUnreadable = QStringLiteral("图片无法读取，请重新导出为 JPG、PNG 或 WebP");
const QString kTooManyPixels = QStringLiteral("图片超过 4000 万像素，请缩小后再选择");
const QString kUndecodable = QStringLiteral("图片无法解码，请重新导出后上传");
const QString kStillTooLarge = QStringLiteral("图片处理后仍过大，请换一张图片");

QString lastSegment(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? name : name.mid(slash + 1);
}

// Extension of the last path segment without its dot, lower-cased; a leading dot of
// the segment does not start an extension.
QString extensionOf(const QString &name)
{
    const QString segment = lastSegment(name);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return segment.mid(dot + 1).toLower();
}

// "trip/a.b.png" gives "a.b"; ".png" has nothing before its dot and gives "image".
QString baseNameOf(const QString &name)
{
    const QString segment = lastSegment(name);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? segment : segment.left(dot);
    return base.isEmpty() ? QStringLiteral("image") : base;
}

// A negative quality leaves the writer's default, as the PNG calls do. Failure is a
// `std::runtime_error`, not an `ApiException`.
QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("image encoding failed: " + writer.errorString().toStdString());
    return out;
}

// A copy that carries pixels only: no text keys (PNG tEXt, JPEG comments) and no
// embedded colour profile.
QImage withoutMetadata(QImage image)
{
    // Convert before the profile is dropped: pixels in another colour space would otherwise be
    // shown as if they were sRGB, with shifted colours.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage bare(image.size(), image.format());
    // Pixels of these formats are indexes into the colour table and mean nothing without it.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        bare.setColorTable(image.colorTable());
    for (int y = 0; y < image.height(); ++y)
        memcpy(bare.scanLine(y), image.constScanLine(y), static_cast<size_t>(image.bytesPerLine()));
    return bare;
}

// JPEG has no alpha channel, so transparent areas are given a defined white background here.
QImage flattenOnWhite(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

// Without a size, width and height stay empty: the picture could not be decoded and its dimensions
// are unknown.
PreparedImage passThrough(const QByteArray &bytes, const QString &name, std::optional<QSize> size)
{
    PreparedImage result{bytes, name, std::nullopt, std::nullopt};
    if (size) {
        result.width = std::max(0, size->width());
        result.height = std::max(0, size->height());
    }
    return result;
}

} // namespace

PreparedImage prepareImageNow(const QByteArray &bytes, const QString &name, std::optional<qint64> maxBytes,
                              bool stripMetadata)
{
    const QString lower = name.toLower();
    const bool isGif = lower.endsWith(QLatin1String(".gif"));
    const bool isPng = lower.endsWith(QLatin1String(".png"));

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    // The decoder is chosen by the content, never by the name.
    QImageReader reader(&device);
    reader.setAutoTransform(true);

    // The header is read on every path so that a small file declaring a huge picture is
    // refused before anything is decoded.
    const bool recognised = reader.canRead();
    if (!recognised && stripMetadata)
        throw ApiException(QStringLiteral("IMAGE_INVALID"), kUnreadable);
    const QSize declared = recognised ? reader.size() : QSize();
    // Widened before multiplying, because 70000 x 70000 already overflows an int. A format may not
    // report its size up front, hence the second check after decoding.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kPixelLimit)
        throw ApiException(QStringLiteral("IMAGE_TOO_LARGE"), kTooManyPixels);

    // Only the first frame is ever encoded, so only the first frame is decoded.
    QImage image;
    if (recognised)
        image = reader.read();
    if (!image.isNull() && qint64(image.width()) * image.height() > kPixelLimit)
        throw ApiException(QStringLiteral("IMAGE_TOO_LARGE"), kTooManyPixels);

    // Without stripping, a name ending in ".gif" returns the original bytes, which keeps an
    // animation's frames. Neither pass-through is measured against `maxBytes`.
    if (image.isNull() || (isGif && !stripMetadata)) {
        if (stripMetadata)
            throw ApiException(QStringLiteral("IMAGE_INVALID"), kUndecodable);
        if (image.isNull())
            return passThrough(bytes, name, std::nullopt);
        return passThrough(bytes, name, image.size());
    }

    if (stripMetadata)
        image = withoutMetadata(std::move(image));

    const int w = image.width();
    const int h = image.height();
    const int longSide = std::max(w, h);
    const bool resized = longSide > kLongestSide;
    QImage sized = image;
    if (resized) {
        // Scaling by the longer side keeps proportions: 4000 x 3000 becomes 1920 x 1440, and 3000
        // x 4000 becomes 1440 x 1920.
        sized = w >= h ? image.scaledToWidth(kLongestSide, Qt::SmoothTransformation)
                       : image.scaledToHeight(kLongestSide, Qt::SmoothTransformation);
    }

    // Only the JPEG source is flattened; the PNG candidate below is made from `sized` and keeps
    // its transparency.
    QImage working = sized.hasAlphaChannel() ? flattenOnWhite(sized) : sized;
    const QByteArray jpeg = encode(working, "jpeg", kFirstQuality);
    QByteArray chosen = jpeg;
    bool pngChosen = false;
    if (isPng) {
        // The original file can stand as the PNG candidate only while its pixels are unchanged and
        // its metadata may stay. On equal size JPEG wins.
        const QByteArray png = (resized || stripMetadata) ? encode(sized, "png") : bytes;
        if (png.size() < jpeg.size()) {
            chosen = png;
            pngChosen = true;
        }
    }

    static const QStringList keep{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"), QStringLiteral("webp")};
    // Keeps the original, name included, when encoding again saves nothing: a 300 KB photo whose
    // JPEG takes 310 KB is returned as it came. The >= also covers a PNG candidate that is the
    // original itself. Other extensions, such as "bmp", are always converted.
    if (!stripMetadata && (!maxBytes || *maxBytes >= bytes.size()) && chosen.size() >= bytes.size() &&
        !resized && keep.contains(extensionOf(name)))
        return PreparedImage{bytes, name, w, h};

    const QString base = baseNameOf(name);
    if (maxBytes && chosen.size() > *maxBytes) {
        // Always JPEG from the flattened picture, even if PNG was chosen above. The first attempt
        // only lowers the quality; each later one also works on a picture 0.8 times as wide. A
        // width of 1920 is tried as 1920, 1536, 1229, 983, 786, 629 and 503.
        for (int step = 0; step < kShrinkSteps; ++step) {
            const QByteArray attempt =
                encode(working, "jpeg", step == 0 ? kShrinkFirstQuality : kShrinkQuality);
            if (attempt.size() <= *maxBytes)
                return PreparedImage{attempt, base + QStringLiteral(".jpg"), working.width(),
                                     working.height()};
            const int width =
                std::clamp(int(std::lround(working.width() * kShrinkFactor)), 1, working.width());
            // Widths 1 and 2 round back to themselves, so scaling stops there. Height follows the
            // rounded width, which keeps the proportions close.
            if (width != working.width()) {
                const int height =
                    std::max(1, int(std::lround(double(working.height()) * width / working.width())));
                working = working.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
        throw ApiException(QStringLiteral("IMAGE_TOO_LARGE"), kStillTooLarge);
    }

    // The shrink loop did not run on this path, so `working` still has the dimensions of both
    // candidates.
    return PreparedImage{chosen, base + (pngChosen ? QStringLiteral(".png") : QStringLiteral(".jpg")),
                         working.width(), working.height()};
}

QCoro::Task<PreparedImage> prepareImage(QByteArray bytes, QString name, std::optional<qint64> maxBytes,
                                        bool stripMetadata)
{
    // Exceptions do not cross QtConcurrent unless they derive from QException, so the
    // worker hands back either the result or the error to rethrow here.
    using Outcome = std::variant<PreparedImage, ApiException, std::string>;
    // Captures copies, so the worker does not depend on the caller's buffers.
    auto work = [bytes, name, maxBytes, stripMetadata]() -> Outcome {
        try {
            return prepareImageNow(bytes, name, maxBytes, stripMetadata);
        } catch (const ApiException &error) {
            return error;
        } catch (const std::exception &error) {
            return std::string(error.what());
        }
    };
    Outcome outcome = co_await QtConcurrent::run(std::move(work));
    if (auto *error = std::get_if<ApiException>(&outcome))
        throw *error;
    // Other errors cross as text only: their message survives, their original type does not.
    if (auto *message = std::get_if<std::string>(&outcome))
        throw std::runtime_error(*message);
    co_return std::get<PreparedImage>(std::move(outcome));
}

} // namespace velmora
