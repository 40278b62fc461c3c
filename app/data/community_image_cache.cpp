/*
 * Serves image bytes from a memory map, then from a disk folder, then from the caller's loader,
 * and decodes such bytes into pictures. get() answers a memory hit directly and otherwise hands
 * load() to the single-flight map. load() sends its file steps to a one-thread pool and awaits
 * each, so a slow disk does not block the caller's thread. The memory map, the use order and the
 * byte total change together, outside that pool and without a lock, so they must not be used from
 * two threads at once.
 */
#include "data/community_image_cache.h"

#include "data/logging.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>
#include <vector>

namespace velmora {

namespace {

void logCacheFailure(const QString &error)
{
    qCWarning(lcData).noquote() << QStringLiteral("Community image cache: ") + error;
}

// What the worker hands back to load(): a miss leaves both members empty, a hit fills only the
// bytes, a failure only the error.
struct DiskRead {
    QByteArray bytes;
    QString error;
};

// The file's bytes (empty when it is missing or empty); a hit refreshes its time. A file that
// cannot be read is removed, so the next load asks the service.
DiskRead readCached(const QString &path)
{
    DiskRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = path + QStringLiteral(": ") + file.errorString();
        file.remove();
        return read;
    }
    read.bytes = file.readAll();
    // readAll() has no failure result of its own and may have returned part of the file, so the
    // error is checked and the bytes cleared; a partial image never counts as a hit.
    if (file.error() != QFileDevice::NoError) {
        read.error = path + QStringLiteral(": ") + file.errorString();
        read.bytes.clear();
        file.close();
        file.remove();
        return read;
    }
    file.close();
    // setFileTime() needs an open file, and ReadWrite opens it without cutting its contents.
    // prune() sorts by this time, so the refresh keeps files in use from going first.
    if (!read.bytes.isEmpty() && file.open(QIODevice::ReadWrite)) {
        // A failure here only makes the file look older.
        (void)file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        file.close();
    }
    return read;
}

// Written whole under "-new", then moved to its name; the folder is pruned after. Answers the
// first failure, or empty.
QString writeCached(const QString &folder, const QString &path, const QByteArray &bytes)
{
    // prune() knows an interrupted write by this suffix and removes it.
    const QString fresh = path + QStringLiteral("-new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fresh + QStringLiteral(": ") + file.errorString();
    // flush() makes a full disk show here, while the old file still stands. The error text is
    // taken before close() and remove(), which may change it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = fresh + QStringLiteral(": ") + file.errorString();
        file.close();
        file.remove();
        return error;
    }
    file.close();
    // QFile::rename() does not overwrite, so the old file has to go first.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(fresh);
        return path + QStringLiteral(": cannot be replaced");
    }
    if (!QFile::rename(fresh, path)) {
        QFile::remove(fresh);
        return fresh + QStringLiteral(": cannot be renamed");
    }
    // Pruning comes after the rename: the new file then counts towards the limits, and its "-new"
    // name is gone before prune() deletes such names.
    CommunityImageCache::prune(folder);
    return QString();
}

} // namespace

QImage decodeCommunityImage(const QByteArray &bytes, int maxWidth, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The product is taken in 64 bits: 100000 x 50000 is 5,000,000,000 pixels, too many for an
    // int. A header that gives no size is refused too.
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return QImage();
    // The height follows the width: 4000 x 3000 at maxWidth 800 becomes 800 x 600. A 10000 x 5
    // strip would come to height 0, so it is raised to 1.
    if (size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, std::max(1, int(qint64(size.height()) * maxWidth / size.width()))));
    return reader.read();
}

// One text serves as memory key, single-flight key and file name, for example "12-3-preview".
// Changing its form leaves the files already on disk unfound until prune() removes them.
QString communityImageKey(qint64 post, qint64 image, bool preview)
{
    return QStringLiteral("%1-%2-%3").arg(post).arg(image).arg(preview ? "preview" : "display");
}

CommunityImageCache::CommunityImageCache(Folder folder)
    : m_folder(std::move(folder)), m_worker(std::make_shared<QThreadPool>())
{
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(2000);
}

CommunityImageCache::~CommunityImageCache() = default;

std::optional<QByteArray> CommunityImageCache::peek(qint64 post, qint64 image, bool preview)
{
    const QString key = communityImageKey(post, image, preview);
    const auto it = m_memory.constFind(key);
    if (it == m_memory.constEnd())
        return std::nullopt;
    // The key leaves its old place before it is appended, so m_order holds it once; a second copy
    // would let remember() evict an entry that was just used.
    const auto at = std::find(m_order.begin(), m_order.end(), key);
    if (at != m_order.end())
        m_order.erase(at);
    m_order.push_back(key);
    return *it;
}

void CommunityImageCache::remember(const QString &key, const QByteArray &bytes)
{
    const auto at = std::find(m_order.begin(), m_order.end(), key);
    if (at != m_order.end())
        m_order.erase(at);
    m_order.push_back(key);
    // This must run before the insert, while the map still has the old bytes. Replacing 30 bytes
    // by 50 adds 20; a new key has an empty old value and adds its full size.
    m_heldBytes += bytes.size() - m_memory.value(key).size();
    m_memory.insert(key, bytes);
    // The least recently used go first until the rest fits the budget; the newest stays.
    while (m_heldBytes > kMemoryBudget && m_order.size() > 1) {
        // take() removes the entry and gives its size for the total. The last entry is kept even
        // when it alone exceeds the budget.
        m_heldBytes -= m_memory.take(m_order.front()).size();
        m_order.pop_front();
    }
}

QString CommunityImageCache::imagesFolder() const
{
    // Calling an empty std::function throws, so a cache without a folder callback stops here.
    if (!m_folder)
        return QString();
    const QString account = m_folder();
    if (account.isEmpty())
        return QString();
    const QString folder = QDir(account).filePath(QStringLiteral("community-images"));
    if (!QDir().mkpath(folder))
        return QString();
    return folder;
}

QString CommunityImageCache::fileFor(const QString &key) const
{
    const QString folder = imagesFolder();
    // Without the empty check, QDir would resolve the key against the current directory.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(key);
}

void CommunityImageCache::prune(const QString &folder)
{
    struct Candidate {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<Candidate> candidates;
    qint64 total = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().endsWith(QLatin1String("-new"))) {
            QFile::remove(entry.filePath());
            continue;
        }
        candidates.push_back({entry.filePath(), entry.size(), entry.lastModified()});
        total += entry.size();
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.modified < b.modified; });
    qsizetype count = qsizetype(candidates.size());
    for (const Candidate &c : candidates) {
        // Both limits must hold before the loop stops: 242 small files within the byte limit still
        // lose the two oldest.
        if (count <= kFileLimit && total <= kDiskLimit)
            break;
        // A file that stays keeps its share in count and total, so the loop makes up for it with
        // the next oldest.
        if (!QFile::remove(c.path)) {
            logCacheFailure(c.path + QStringLiteral(": cannot be removed"));
            continue;
        }
        --count;
        total -= c.size;
    }
}

QCoro::Task<QByteArray> CommunityImageCache::get(std::shared_ptr<CommunityImageCache> cache, qint64 post,
                                                 qint64 image, bool preview, Loader loader)
{
    if (std::optional<QByteArray> held = cache->peek(post, image, preview))
        co_return *held;
    const QString key = communityImageKey(post, image, preview);
    // The lambda holds the cache and loader by value, and load() takes them by value again, so its
    // coroutine still owns them after the lambda is gone.
    auto start = [cache, key, loader = std::move(loader)] { return load(cache, key, loader); };
    co_return co_await cache->m_inFlight.run(key, std::move(start));
}

QCoro::Task<QByteArray> CommunityImageCache::load(std::shared_ptr<CommunityImageCache> cache, QString key,
                                                  Loader loader)
{
    const QString folder = cache->imagesFolder();
    // The path is fixed before the first await, so the read and the later write use the same
    // folder even if the callback's answer changes meanwhile.
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(key);
    if (!path.isEmpty()) {
        std::shared_ptr<QThreadPool> worker = cache->m_worker;
        // The task captures only the path and touches no member of the cache from the worker
        // thread.
        QFuture<DiskRead> reading = QtConcurrent::run(worker.get(), [path] { return readCached(path); });
        const DiskRead read = co_await reading;
        if (!read.error.isEmpty())
            logCacheFailure(read.error);
        if (!read.bytes.isEmpty()) {
            cache->remember(key, read.bytes);
            co_return read.bytes;
        }
    }
    QByteArray bytes = co_await loader();
    // An empty answer is kept neither in memory nor on disk, so a later request asks the loader
    // again. A loader that throws also leaves nothing behind.
    if (bytes.isEmpty())
        co_return bytes;
    // Kept in memory before the write, so peek() finds the bytes while the file is still being
    // written. Those awaiting this load get them once the write has ended.
    cache->remember(key, bytes);
    if (!path.isEmpty()) {
        std::shared_ptr<QThreadPool> worker = cache->m_worker;
        QFuture<QString> writing =
            QtConcurrent::run(worker.get(), [folder, path, bytes] { return writeCached(folder, path, bytes); });
        const QString error = co_await writing;
        if (!error.isEmpty())
            logCacheFailure(error);
    }
    co_return bytes;
}

} // namespace velmora
