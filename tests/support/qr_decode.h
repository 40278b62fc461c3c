#pragma once

// Reads the one QR code of a saved picture back with zxing-cpp (the tests that link it).

#include <QImage>
#include <QString>
#include <utility>

#define ZX_USE_UTF8 // text() and ecLevel() as UTF-8
#include <ZXing/ReadBarcode.h>

namespace velmora::test {

// The text of the one QR code in the picture and its error correction level; empty when none
// is read.
inline std::pair<QString, QString> decodeQr(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return {};
    return {QString::fromStdString(result.text()), QString::fromStdString(result.ecLevel())};
}

} // namespace velmora::test
