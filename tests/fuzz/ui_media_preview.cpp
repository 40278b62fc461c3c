// What the media views take from outside: received pictures, decoded at the size they are
// shown after the header check, and the preview window's "show" message. A picture never
// comes back larger than the box it was asked for (or its own size); a message gives a view or
// none, never a failure.
#include "fuzz_support.h"
#include "ui/media_preview/desktop_preview.h"
#include "ui/media_preview/media_views.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>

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
    const uint8_t options = input.byte();
    const QByteArray bytes = input.rest();
    if (options & 0x80) {
        const auto view = previewViewOf(QJsonDocument::fromJson(bytes).toVariant());
        if (view && view->kind == PreviewView::Gallery)
            FUZZ_CHECK(view->items.size() >= 2);
        return 0;
    }
    const QSizeF box(16 + (options & 0x0f) * 8, 16 + ((options >> 4) & 0x07) * 8);
    const int turns = options & 3;
    QSize natural;
    const QImage image = MediaPicture::decode(QString(), bytes, box, turns, 1.0, &natural);
    if (image.isNull())
        return 0;
    FUZZ_CHECK(natural.isValid());
    FUZZ_CHECK(qint64(natural.width()) * natural.height() <= MediaPicture::kPixelLimit);
    const QSize limit = MediaPicture::decodeSize(natural, box, turns, 1.0);
    // The codec may round a scaled decode by a pixel.
    FUZZ_CHECK(image.width() <= std::max(limit.width(), limit.height()) + 1);
    FUZZ_CHECK(image.height() <= std::max(limit.width(), limit.height()) + 1);
    return 0;
}
