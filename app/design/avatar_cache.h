#pragma once

// The on-disk avatar cache: "avatars" in the per-user cache folder, one file per address,
// named by the SHA-1 of the address. Concurrent requests for one address share one read or
// download; at most kKeep files stay, the least recently used going first.

#include "core/async/single_flight.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

class QNetworkAccessManager;

namespace velmora {

// A failed avatar download: "HTTP <status>" for an answer that is not 200 with a body,
// or the transport failure (timeout included).
class AvatarLoadError : public std::runtime_error {
public:
    AvatarLoadError(const QString &message, QString url, int status, bool timedOut = false);
    QString message() const { return QString::fromUtf8(what()); }
    const QString url;
    const int status; // 0 when there was no HTTP answer
    const bool timedOut;
};

class AvatarFiles {
public:
    static constexpr int kKeep = 400;
    static constexpr int kTimeoutMs = 20000;
    // Largest avatar accepted; a longer answer is abandoned while it arrives.
    static constexpr qint64 kMaxBytes = 8LL * 1024 * 1024;
    // A temporary file younger than this may still be written by another download.
    static constexpr int kTemporaryGraceSecs = 60;

    // The process-wide cache in the per-user cache folder.
    static AvatarFiles &instance();
    explicit AvatarFiles(QString folder);
    ~AvatarFiles();
    AvatarFiles(const AvatarFiles &) = delete;
    AvatarFiles &operator=(const AvatarFiles &) = delete;

    QString folder() const { return m_folder; }
    // Lower-case hex SHA-1 of the address's UTF-8 bytes (for ASCII addresses the same as
    // hashing one byte per character, so existing caches stay valid).
    static QString fileName(const QString &url);
    QString pathOf(const QString &url) const;

    // The bytes of the avatar, shared with every caller asking for the same address while
    // it loads; a finished or failed load leaves no entry, so the next call tries again.
    QCoro::Task<QByteArray> bytes(QString url);
    // One read from the cache or download into it; throws AvatarLoadError (an answer longer
    // than kMaxBytes fails with "Avatar is too large").
    QCoro::Task<QByteArray> load(QString url);
    // Removes leftovers of interrupted writes older than the grace time and keeps at most
    // kKeep avatars; `keep` (a path) is never removed.
    void prune(const QString &keep);
    int pendingCount() const { return int(m_loading.size()); }

private:
    QString m_folder;
    QNetworkAccessManager *m_client = nullptr;
    SingleFlight<QString, QByteArray> m_loading;
};

// The rule of AvatarFiles::prune over any folder; safe on any thread.
void pruneFolder(const QString &folder, const QString &keep);

} // namespace velmora
