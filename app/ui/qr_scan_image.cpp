/*
 * Loads a picture within fixed limits and reads the QR codes in it. A file goes through the size
 * check, the bounded image loader and the decoder in one job on the thread pool, and each stage
 * that fails gives an empty list. Decoding works on an 8-bit grey copy, tried as it is and then
 * inverted.
 */
#include "ui/qr_scan_image.h"

#include "core/async/thread_pool.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#define ZX_USE_UTF8 // text() as UTF-8
#include <ZXing/ReadBarcode.h>

namespace velmora {

namespace {

// Qt's own allocation cap for one decoded image, in MiB: a 40-megapixel picture as 32-bit.
constexpr int kScanAllocationMiB = 160;

// The view borrows the pixels of grey without copying. The row stride is passed because QImage
// pads rows to 4 bytes: 10 grey pixels take 12.
QStringList readQr(const QImage &grey)
{
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::DecodeHints hints = ZXing::DecodeHints()
                                         .setFormats(ZXing::BarcodeFormat::QRCode)
                                         .setTryHarder(true)
                                         .setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.push_back(QString::fromStdString(result.text()));
    }
    return texts;
}

} // namespace

std::optional<QImage> loadScanImage(const QByteArray &bytes)
{
    if (bytes.size() > kScanFileMaxBytes)
        return std::nullopt;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // 40,000,000 pixels at 4 bytes each are about 153 MiB, which fits below this limit.
    reader.setAllocationLimit(kScanAllocationMiB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Checked before read() decodes the pixels; a format that reports no size is refused as well.
    // The cast keeps the product from overflowing int.
    if (!size.isValid() || qint64(size.width()) * size.height() > kScanImageMaxPixels)
        return std::nullopt;
    const int longSide = std::max(size.width(), size.height());
    // An 8000 by 4000 picture is read at 4096 by 2048. The bound is a square, so a quarter turn by
    // the auto transform stays within it.
    if (longSide > kScanImageMaxSide && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(kScanImageMaxSide, kScanImageMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches formats that cannot scale while reading.
    if (std::max(image.width(), image.height()) > kScanImageMaxSide)
        image = image.scaled(kScanImageMaxSide, kScanImageMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QStringList decodeQrTexts(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QStringList texts = readQr(grey);
    if (!texts.isEmpty())
        return texts;
    // Light modules on a dark ground: the decoder only reads dark on light.
    grey.invertPixels();
    return readQr(grey);
}

QCoro::Task<QStringList> decodeQrFile(QString path)
{
    auto read = [path]() -> QStringList {
        if (QFileInfo(path).size() > kScanFileMaxBytes)
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // One byte beyond the limit is enough for loadScanImage to refuse a file whose earlier
        // size check did not show its real length.
        const QByteArray bytes = file.read(kScanFileMaxBytes + 1);
        const std::optional<QImage> image = loadScanImage(bytes);
        return image ? decodeQrTexts(*image) : QStringList();
    };
    co_return co_await runOnThreadPool(std::move(read));
}

} // namespace velmora
