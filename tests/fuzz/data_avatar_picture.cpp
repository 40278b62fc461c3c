// The avatar pipeline over any bytes a user may pick: a picture is refused ("unreadable" or
// "small") or comes back upright within 16 .. 1280 on each side with whole RGBA rows, and any
// square rendered from it is a JPEG of at most 256 x 256.
#include "data/avatar_picture.h"
#include "fuzz_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

using namespace velmora;
using velmora::fuzz::Input;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    velmora::fuzz::ensureApplication(); // the image format plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const double left = input.byte() * 7.0 - 300;
    const double top = input.byte() * 7.0 - 300;
    const double side = input.byte() * 9.0 - 100;
    const QByteArray bytes = input.rest();

    // Large declared pictures are the codec's work; keep each input quick.
    {
        QBuffer device;
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        const QSize declared = QImageReader(&device).size();
        if (declared.isValid() && qint64(declared.width()) * declared.height() > 4'000'000)
            return 0;
    }
    AvatarSource source;
    try {
        source = decodeAvatarSource(bytes);
    } catch (const AvatarRejected &rejected) {
        FUZZ_CHECK(rejected.reason == QLatin1String("unreadable") || rejected.reason == QLatin1String("small"));
        return 0;
    }
    FUZZ_CHECK(source.width >= 16 && source.height >= 16);
    FUZZ_CHECK(source.width <= 1280 && source.height <= 1280);
    FUZZ_CHECK(source.pixels.size() == qsizetype(source.width) * source.height * 4);

    const QString avatar = renderAvatarNow(source, QRectF(left, top, side, side));
    QImage jpeg;
    FUZZ_CHECK(jpeg.loadFromData(QByteArray::fromBase64(avatar.toLatin1()), "JPEG"));
    FUZZ_CHECK(jpeg.width() == jpeg.height() && jpeg.width() >= 1 && jpeg.width() <= 256);
    return 0;
}
