// Picked bytes through the bounded loader and the QR decoder: nothing thrown, nothing larger
// than the loader's limits decoded.
#include "fuzz_support.h"
#include "ui/qr_scan_image.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QImage> image = loadScanImage(bytes);
    if (image) {
        FUZZ_CHECK(std::max(image->width(), image->height()) <= kScanImageMaxSide);
        (void)decodeQrTexts(*image);
    }
    return 0;
}
