// The link-card icon reader over any bytes a page's icon address serves: the result is
// the empty text or a card icon (a base64 PNG of 1 to 32 pixels each way).
#include "data/link_card.h"
#include "fuzz_support.h"

#include <QImage>

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    velmora::fuzz::ensureApplication(); // the image format plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString icon = cardIconPng(bytes);
    FUZZ_CHECK(isCardIcon(icon));
    if (!icon.isEmpty()) {
        const QImage image = QImage::fromData(QByteArray::fromBase64(icon.toLatin1()), "PNG");
        FUZZ_CHECK(!image.isNull() && image.width() <= 32 && image.height() <= 32);
    }
    // The same bytes offered as a stored card's icon text.
    (void)isCardIcon(QString::fromLatin1(bytes));
    return 0;
}
