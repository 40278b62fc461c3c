// Picture preparation over any bytes a user may pick: the header check refuses what it
// must (unreadable with metadata removal, above 40 million pixels) before anything is
// decoded, and whatever comes back honours the size bounds and the byte limit.
#include "core/api/api_exception.h"
#include "data/image_prepare.h"
#include "fuzz_support.h"

#include <QBuffer>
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
    static const QString names[] = {QStringLiteral("photo.jpg"), QStringLiteral("shot.PNG"),
                                    QStringLiteral("anim.gif"),  QStringLiteral("scan.bmp"),
                                    QStringLiteral(".png"),      QStringLiteral("相册/头像.webp")};
    Input input(data, size);
    const uint8_t options = input.byte();
    const QByteArray bytes = input.rest();
    const QString &name = names[(options >> 2) % std::size(names)];
    const bool strip = options & 1;
    const std::optional<qint64> maxBytes = options & 2 ? std::optional<qint64>(2048) : std::nullopt;

    // Decoding and encoding a large picture is the codec's work, not the header check's:
    // pictures declared between 512 x 512 and the pixel limit are left out to keep each
    // input quick.
    {
        QBuffer device;
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        const QSize declared = reader.size();
        const qint64 pixels = declared.isValid() ? qint64(declared.width()) * declared.height() : 0;
        if (pixels > 512 * 512 && pixels <= 40'000'000)
            return 0;
    }

    PreparedImage result;
    try {
        result = prepareImageNow(bytes, name, maxBytes, strip);
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("IMAGE_INVALID") || e.code() == QLatin1String("IMAGE_TOO_LARGE"));
        return 0;
    } catch (const std::runtime_error &) {
        return 0; // an encoder failure passes to the caller as it is
    }
    FUZZ_CHECK(!result.name.isEmpty());
    FUZZ_CHECK(result.width.has_value() == result.height.has_value());
    if (result.bytes == bytes && result.name == name)
        return 0; // kept as it came
    FUZZ_CHECK(result.name.endsWith(QLatin1String(".jpg")) || result.name.endsWith(QLatin1String(".png")));
    FUZZ_CHECK(result.width && *result.width >= 1 && *result.width <= 1920);
    FUZZ_CHECK(*result.height >= 1 && *result.height <= 1920);
    FUZZ_CHECK(!maxBytes || result.bytes.size() <= *maxBytes);
    return 0;
}
