/*
 * Produces a file's thumbnail as raw pixels, first by decoding the file as a picture and otherwise
 * from the desktop's thumbnail cache. Both ways go through one reader that checks the dimensions
 * before decoding. loadThumbnail moves the blocking work to a worker, and thumbnailOf does it.
 */
#include "thumbnails.h"

#include "screen_capture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace velmora::runner {

namespace {

// Pictures decoded here stay within what image preparation accepts.
constexpr qint64 kMaxSourcePixels = 40'000'000;

struct CacheSize {
    const char *folder;
    int edge;
};
// Kept in ascending order, which the search in cachedThumbnail relies on.
constexpr CacheSize kCacheSizes[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// Reads the dimensions without decoding the picture, and refuses a file that does not report them
// or has too many pixels. A `size` of 0 asks for the full picture. Scaling only goes down and
// keeps the proportions: 4000 x 3000 at 256 becomes 256 x 192.
QImage readBounded(const QString &path, int size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (!source.isValid() || qint64(source.width()) * source.height() > kMaxSourcePixels)
        return {};
    if (size > 0 && (source.width() > size || source.height() > size))
        reader.setScaledSize(source.scaled(size, size, Qt::KeepAspectRatio));
    return reader.read();
}

// A thumbnail the desktop cached for this very version of the file.
QImage cachedThumbnail(const QFileInfo &file, int size, const QString &cacheFolder)
{
    const QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded();
    // The cache names an entry by the MD5 of the file's encoded URI, so the URI must match byte
    // for byte.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                         QStringLiteral(".png");
    const qint64 mtime = file.lastModified().toSecsSinceEpoch();
    // The smallest that is large enough, then the larger ones, then the smaller ones.
    QList<CacheSize> order;
    for (const CacheSize &s : kCacheSizes) {
        if (s.edge >= size)
            order.append(s);
    }
    // For size 200 the order is 256, 512, 1024, then 128; for 600 it is 1024, 512, 256, 128.
    for (auto it = std::rbegin(kCacheSizes); it != std::rend(kCacheSizes); ++it) {
        if (it->edge < size)
            order.append(*it);
    }
    for (const CacheSize &s : order) {
        const QString path =
            QDir(cacheFolder).filePath(QLatin1StringView(s.folder) + QLatin1Char('/') + name);
        if (!QFileInfo(path).isFile())
            continue;
        const QImage image = readBounded(path, 0);
        // The recorded time must equal the file's in whole seconds. A missing entry reads as 0 and
        // so normally fails.
        if (image.isNull() || image.text(QStringLiteral("Thumb::MTime")).toLongLong() != mtime)
            continue;
        const QString cachedUri = image.text(QStringLiteral("Thumb::URI"));
        // An entry without a URI is accepted, but one that names another file is not.
        if (!cachedUri.isEmpty() && cachedUri.toUtf8() != uri)
            continue;
        return image;
    }
    return {};
}

} // namespace

QVariant thumbnailOf(const QString &path, int size, const QString &cacheFolder)
{
    const QFileInfo file(path);
    // A FIFO or a device would block the reader or never end.
    if (size < 1 || !file.isAbsolute() || !file.isFile())
        return {};
    QImage image;
    if (!QImageReader::imageFormat(path).isEmpty())
        image = readBounded(path, size);
    // Also reached when a picture was refused or failed to decode: 10000 x 5000 is 50 million
    // pixels, over the limit, yet may have a cached thumbnail.
    if (image.isNull())
        image = cachedThumbnail(file, size, cacheFolder);
    if (image.isNull())
        return {};
    return QVariantMap{{QStringLiteral("width"), image.width()},
                       {QStringLiteral("height"), image.height()},
                       {QStringLiteral("pixels"), bgraBytes(image, false)}};
}

QCoro::Task<QVariant> loadThumbnail(QString path, int size)
{
    const QString cacheFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                    .filePath(QStringLiteral("thumbnails"));
    // The values are copied into the task, so the worker does not depend on this coroutine's
    // frame.
    auto work = [path, size, cacheFolder] { return thumbnailOf(path, size, cacheFolder); };
    QFuture<QVariant> loading = QtConcurrent::run(std::move(work));
    co_return co_await loading;
}

} // namespace velmora::runner
