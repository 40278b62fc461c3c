/*
 * Serves pictures to QML by percent-encoded path: a request goes through decodeBubblePicture,
 * which rejects by header size, works out the scaled size and only then decodes.
 */
#include "ui/bubbles/bubble_images.h"

#include <QImageReader>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>

namespace velmora {

QImage decodeBubblePicture(const QString &path, int targetWidth)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The product is taken in 64 bits and the limit itself passes: 16384 x 4096 is exactly 64 x
    // 1024 x 1024, while 16384 x 4097 gives a null image.
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > kBubblePictureSide ||
        size.height() > kBubblePictureSide || qint64(size.width()) * size.height() > kBubblePictureArea)
        return {};
    QSize shown = size;
    // The bit is set for every quarter turn, mirrored or not. A stored 4000 x 3000 photo is shown
    // as 3000 x 4000, so width 300 gives 300 x 400, handed to the reader as 400 x 300.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        shown.transpose();
    if (targetWidth > 0 && targetWidth < shown.width()) {
        const int height = std::max(1, int(std::lround(double(shown.height()) * targetWidth / shown.width())));
        QSize scaled(targetWidth, height);
        // The reader scales before it turns the picture.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    return reader.read();
}

namespace {

class BubbleImageProvider final : public QQuickImageProvider {
public:
    BubbleImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
    {
    }
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const QImage image = decodeBubblePicture(QUrl::fromPercentEncoding(id.toUtf8()), requestedSize.width());
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

void installBubbleImages(QQmlEngine &engine)
{
    // The engine owns the provider it is given; the check makes a second call do nothing.
    if (!engine.imageProvider(QStringLiteral("bubble")))
        engine.addImageProvider(QStringLiteral("bubble"), new BubbleImageProvider);
}

} // namespace velmora
