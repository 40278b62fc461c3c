#include "design/avatar_cache.h"

#include "core/net/public_address.h"
#include "core/api/capped_read.h"
#include "core/async/thread_pool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include "core/api/reply_finished.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace velmora {

namespace {
// Every download is written under a unique name ending in this, then renamed into place.
const QLatin1String kTemporarySuffix("-new");
} // namespace

AvatarLoadError::AvatarLoadError(const QString &message, QString u, int s, bool t)
    : std::runtime_error(message.toStdString()), url(std::move(u)), status(s), timedOut(t)
{
}

AvatarFiles &AvatarFiles::instance()
{
    // Lives for the whole process; avatars are not account data.
    static AvatarFiles *files =
        new AvatarFiles(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                            .filePath(QStringLiteral("avatars")));
    return *files;
}

AvatarFiles::AvatarFiles(QString folder) : m_folder(std::move(folder)) {}

AvatarFiles::~AvatarFiles()
{
    delete m_client;
}

QString AvatarFiles::fileName(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString AvatarFiles::pathOf(const QString &url) const
{
    return QDir(m_folder).filePath(fileName(url));
}

QCoro::Task<QByteArray> AvatarFiles::bytes(QString url)
{
    auto start = [this, url] { return load(url); };
    co_return co_await m_loading.run(url, std::move(start));
}

namespace {

// A cache hit refreshes the modification time, which pruning reads as last use.
QByteArray readCached(const QString &path)
{
    QFile cached(path);
    if (cached.size() <= 0 || !cached.open(QIODevice::ReadWrite))
        return {};
    QByteArray data = cached.readAll();
    if (!data.isEmpty())
        cached.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return data;
}

// The folder with its missing parents, each one made owner-only (who a user talks to is
// nobody else's business), whatever the umask.
bool makeOwnerOnlyFolder(const QString &folder)
{
    QStringList missing;
    for (QString at = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &made : missing)
        QFile::setPermissions(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// Disk trouble never fails a load that has bytes: they are then kept in memory only.
void storeFile(const QString &folder, const QString &path, const QByteArray &body)
{
    if (!makeOwnerOnlyFolder(folder))
        return;
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX") + kTemporarySuffix);
    temp.setAutoRemove(false);
    if (!temp.open())
        return;
    const bool written = temp.write(body) == body.size() && temp.flush();
    temp.close();
    std::error_code error;
    if (written) {
        // rename(2) replaces the old file in one step: readers see the old or the new one.
        std::filesystem::rename(std::filesystem::path(temp.fileName().toStdString()),
                                std::filesystem::path(path.toStdString()), error);
    }
    if (!written || error) {
        QFile::remove(temp.fileName());
        return;
    }
    pruneFolder(folder, path);
}

// A redirect is followed only to a public host whose every address is public, so an
// avatar address cannot make the client reach this machine or the local network.
void allowPublicRedirectsOnly(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        const bool downgrade = reply->url().scheme() == QLatin1String("https") &&
                               target.scheme() != QLatin1String("https");
        if (downgrade || !isPublicHost(target.host())) {
            reply->abort();
            return;
        }
        QPointer<QNetworkReply> guarded(reply);
        QHostInfo::lookupHost(target.host(), reply, [guarded](const QHostInfo &info) {
            if (!guarded)
                return;
            const auto addresses = info.addresses();
            const bool allowed =
                info.error() == QHostInfo::NoError && !addresses.isEmpty() &&
                std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress &a) { return isPublicAddress(a); });
            if (allowed)
                emit guarded->redirectAllowed();
            else
                guarded->abort();
        });
    });
}

} // namespace

// The disk work (read, write, the folder listing of pruning) runs on the thread pool so
// that a screen full of avatars never stalls the window.
QCoro::Task<QByteArray> AvatarFiles::load(QString url)
{
    const QString path = pathOf(url);
    auto read = [path] { return readCached(path); };
    QByteArray cached = co_await runOnThreadPool(std::move(read));
    if (!cached.isEmpty())
        co_return cached;
    if (!m_client)
        m_client = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = m_client->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    allowPublicRedirectsOnly(reply);
    auto timedOut = std::make_shared<bool>(false);
    QTimer::singleShot(kTimeoutMs, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // Read while it arrives, as service downloads are, so a huge answer is never held.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge] {
        if (!readCapped(*reply, kMaxBytes, *body)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    if (!co_await replyFinished(reply)) {
        (void)owned.release(); // deleted with its manager
        throw AvatarLoadError(QStringLiteral("Avatar request failed"), url, 0);
    }
    if (*tooLarge)
        throw AvatarLoadError(QStringLiteral("Avatar is too large"), url, 0);
    if (*timedOut)
        throw AvatarLoadError(QStringLiteral("Avatar request timed out"), url, 0, true);
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        throw AvatarLoadError(reply->errorString(), url, 0);
    const int status = statusValue.toInt();
    if (!readCapped(*reply, kMaxBytes, *body))
        throw AvatarLoadError(QStringLiteral("Avatar is too large"), url, status);
    if (status != 200 || body->isEmpty())
        throw AvatarLoadError(QStringLiteral("HTTP ") + QString::number(status), url, status);
    const QByteArray bytes = *body;
    const QString folder = m_folder;
    std::function<void()> store = [folder, path, bytes] { storeFile(folder, path, bytes); };
    co_await runOnThreadPool(std::move(store));
    co_return bytes;
}

void AvatarFiles::prune(const QString &keep)
{
    pruneFolder(m_folder, keep);
}

void pruneFolder(const QString &folder, const QString &keep)
{
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<QFileInfo> candidates;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (f.fileName().endsWith(kTemporarySuffix)) {
            // Younger ones may belong to a download that is writing right now.
            if (f.lastModified().secsTo(now) >= AvatarFiles::kTemporaryGraceSecs)
                QFile::remove(f.filePath());
            continue;
        }
        candidates.push_back(f);
    }
    if (candidates.size() <= std::size_t(AvatarFiles::kKeep))
        return;
    const QString kept = QFileInfo(keep).fileName();
    std::stable_sort(candidates.begin(), candidates.end(), [&](const QFileInfo &a, const QFileInfo &b) {
        const bool ak = a.fileName() == kept;
        const bool bk = b.fileName() == kept;
        if (ak != bk)
            return bk; // the file just written goes last
        return a.lastModified() < b.lastModified();
    });
    for (std::size_t i = 0; i < candidates.size() - std::size_t(AvatarFiles::kKeep); ++i)
        QFile::remove(candidates[i].filePath());
}

} // namespace velmora
