/*
 * Carries file paths and pictures between the Qt clipboard and QVariant maps. A read goes through
 * the offered forms in a fixed order: files, text, ready-made PNG bytes, and last a decoded image,
 * which is encoded in the background. A write checks the raw pixels against the size rule in core
 * before a QImage is built from them. PNG bytes returned by a read have passed the header check in
 * core, whichever way they were obtained.
 */
#include "clipboard_images.h"

#include "core/capture_rules.h"
#include "screen_capture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <qcoro/qcorofuture.h>

namespace velmora::runner {

namespace {

constexpr int kMaxFiles = 100;
const QString kPngMime = QStringLiteral("image/png");

QByteArray encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed save yields an empty array, which isAcceptablePng refuses as too short for a
    // header.
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace

bool isAcceptablePng(const QByteArray &bytes)
{
    return core::pngHeaderOk(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

QCoro::Task<QVariant> readClipboard()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime)
        co_return QVariant();
    if (mime->hasUrls()) {
        QVariantList files;
        const QList<QUrl> urls = mime->urls();
        // The limit counts the URLs examined, so a URL that is not local still uses up one of the
        // 100 places.
        for (qsizetype i = 0; i < urls.size() && i < kMaxFiles; ++i) {
            const QString path = urls.at(i).isLocalFile() ? urls.at(i).toLocalFile() : QString();
            if (!path.isEmpty())
                files.append(path);
        }
        if (files.isEmpty())
            co_return QVariant();
        co_return QVariantMap{{QStringLiteral("files"), files}};
    }
    if (mime->hasText())
        co_return QVariant();
    if (mime->hasFormat(kPngMime)) {
        const QByteArray png = mime->data(kPngMime);
        // A PNG that fails the check does not end the read: control falls through to the image
        // form below.
        if (isAcceptablePng(png))
            co_return QVariantMap{{QStringLiteral("png"), png}};
    }
    if (!mime->hasImage())
        co_return QVariant();
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        co_return QVariant();
    // The mime data belongs to the clipboard and may change meanwhile; the image is our copy.
    auto work = [image] { return encodePng(image); };
    // Compressing a large picture here would hold up the calling thread, so it runs in Qt's thread
    // pool and the coroutine is suspended until the bytes are ready.
    QFuture<QByteArray> encoding = QtConcurrent::run(std::move(work));
    const QByteArray png = co_await encoding;
    // Catches a failed encoding as well as a picture over the pixel or byte limit.
    if (!isAcceptablePng(png))
        co_return QVariant();
    co_return QVariantMap{{QStringLiteral("png"), png}};
}

QImage clipboardImageOf(const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = argument.toMap();
    const QVariant rgba = map.value(QStringLiteral("rgba"));
    const QVariant width = map.value(QStringLiteral("width"));
    const QVariant height = map.value(QStringLiteral("height"));
    // The types must match exactly: a width that arrives as a 64-bit integer or a double is
    // refused, not converted.
    if (rgba.typeId() != QMetaType::QByteArray || width.typeId() != QMetaType::Int ||
        height.typeId() != QMetaType::Int)
        return {};
    const qint64 w = width.toInt();
    const qint64 h = height.toInt();
    const QByteArray bytes = rgba.toByteArray();
    if (!core::clipboardImageSizeOk(std::size_t(bytes.size()), w, h))
        return {};
    QImage image(int(w), int(h), QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // The source rows are packed, so with width 2 row 3 starts at byte 3 * 2 * 4 = 24. The exact
    // size check above means the last row ends where the bytes end.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + y * w * 4, size_t(w * 4));
    return image;
}

bool writeClipboardImage(const QVariant &argument)
{
    const QImage image = clipboardImageOf(argument);
    if (image.isNull())
        return false;
    const QVariant png = argument.toMap().value(QStringLiteral("png"));
    // Has no parent and no delete here because setMimeData hands the object over to the clipboard.
    auto *mime = new QMimeData;
    mime->setImageData(image);
    if (png.typeId() == QMetaType::QByteArray && !png.toByteArray().isEmpty())
        mime->setData(kPngMime, png.toByteArray());
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    return true;
}

} // namespace velmora::runner
