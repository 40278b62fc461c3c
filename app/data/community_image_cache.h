#pragma once

// The account's community images: a memory level (least recently used, by bytes) over a disk
// level, the folder "community-images" of the account folder (one file per image key, oldest
// files out first). One load per image key at a time, however many views ask.

#include "core/async/single_flight.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QImage;
class QThreadPool;

namespace velmora {

// A picture of cached or downloaded bytes, at most `maxWidth` wide; null when the bytes are no
// picture or their header tells of more than `maxPixels` pixels (nothing is decoded then).
QImage decodeCommunityImage(const QByteArray &bytes, int maxWidth, qint64 maxPixels = 40'000'000);

// "<post>-<image>-preview" or "-display"; a post's revision is no part of it.
QString communityImageKey(qint64 post, qint64 image, bool preview);

class CommunityImageCache {
public:
    static constexpr qsizetype kMemoryBudget = 25'165'824; // bytes held in memory
    static constexpr int kFileLimit = 240;                  // files on disk
    static constexpr qint64 kDiskLimit = 67'108'864;         // bytes on disk
    using Loader = std::function<QCoro::Task<QByteArray>()>;
    // Answers the account folder (made on first use); empty for a cache in memory only.
    using Folder = std::function<QString()>;

    explicit CommunityImageCache(Folder folder = {});
    ~CommunityImageCache();
    CommunityImageCache(const CommunityImageCache &) = delete;
    CommunityImageCache &operator=(const CommunityImageCache &) = delete;

    const Folder &folder() const { return m_folder; }
    qsizetype heldBytes() const { return m_heldBytes; }
    // The held bytes, or none; a hit makes the entry the most recently used.
    std::optional<QByteArray> peek(qint64 post, qint64 image, bool preview);
    // Held bytes at once, else the load in flight for the key, else a new load. The cache is
    // kept until the load ends, even if its account goes meanwhile.
    static QCoro::Task<QByteArray> get(std::shared_ptr<CommunityImageCache> cache, qint64 post, qint64 image,
                                       bool preview, Loader loader);
    // The disk file first (a hit refreshes its time), else the loader, whose bytes are kept
    // and written. A failing file step never fails the load: a file that cannot be read is
    // removed and the service asked; a failed write still answers the bytes.
    static QCoro::Task<QByteArray> load(std::shared_ptr<CommunityImageCache> cache, QString key, Loader loader);
    // The folder "community-images" of the account folder, made with its parents; empty
    // without an account folder or when it cannot be made.
    QString imagesFolder() const;
    // The file of the key in imagesFolder().
    QString fileFor(const QString &key) const;
    void remember(const QString &key, const QByteArray &bytes);
    // Removes "-new" leftovers, then the oldest files until at most kFileLimit files and
    // kDiskLimit bytes remain. Runs on the cache's worker.
    static void prune(const QString &folder);

private:
    Folder m_folder;
    QHash<QString, QByteArray> m_memory;
    std::deque<QString> m_order; // least recently used first
    qsizetype m_heldBytes = 0;
    SingleFlight<QString, QByteArray> m_inFlight;
    // One thread, so the file steps of two loads never interleave.
    std::shared_ptr<QThreadPool> m_worker;
};

} // namespace velmora
