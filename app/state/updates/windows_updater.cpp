/*
 * Asks the service for a newer release, streams its installer to disk, checks the signature and
 * starts it. A release returned by check() is handed to download(), which records the file in
 * m_file only after verification; status() and install() go by that record. cancel() clears it,
 * aborts the running reply through m_active and removes the folder. Coroutines here can outlast
 * the updater, so they copy m_alive and look at it after waiting for a reply, before touching
 * members. Network failures surface as exceptions, each with its own message.
 */
#include "state/updates/windows_updater.h"

#include "core/api/capped_read.h"
#include "core/api/format_exception.h"
#include "core/async/thread_pool.h"
#include "core/minisign/minisign.h"
#include "core/storage/app_folders.h"
#include "data/local/private_files.h"
#include "core/time/clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrlQuery>
#include <cstdlib>
#include <stdexcept>

#include "core/api/reply_finished.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velmora {

namespace {

// A download stopped by cancel(); the controller has moved on by then.
struct DownloadCancelled : std::runtime_error {
    DownloadCancelled() : std::runtime_error("Update download cancelled") {}
};

// 1 << 20 is 1,048,576 bytes, the most that check() will read of a feed answer.
constexpr qint64 kReleaseFeedCap = 1 << 20;

UpdateProgress makeProgress(UpdatePhase phase, qint64 received = 0, qint64 total = 0,
                        std::optional<QString> message = std::nullopt)
{
    return UpdateProgress{phase, received, total, std::move(message)};
}

// Owns a reply until the awaiting operation ends; it goes without calling back into a frame
// that is gone.
struct UpdateReplyHold {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<bool> alive;
    // With the updater alive, signals are cut first, because the connected lambdas refer to locals
    // of the coroutine that is ending. Deletion is deferred since the reply may still be emitting
    // the signal that resumed the coroutine. With the updater gone, the reply belongs to its
    // network manager, which deletes it, so it is left alone.
    ~UpdateReplyHold()
    {
        if (reply && *alive) {
            reply->disconnect();
            reply->deleteLater();
        }
    }
};

#ifdef Q_OS_WIN
bool launchDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
#endif

} // namespace

PlatformUpdater::~PlatformUpdater() = default;

UpdateHttpError::UpdateHttpError(int status, QUrl url)
    : std::runtime_error("HTTP " + std::to_string(status)), m_status(status), m_url(std::move(url))
{
}

bool removeFolderTree(const QString &path)
{
    // The link test comes before the existence test: exists() follows links, so a link to a
    // missing target would otherwise count as nothing to remove and stay behind.
    const QFileInfo top(path);
    if (top.isSymLink())
        return QFile::remove(path);
    if (!top.exists())
        return true;
    if (!top.isDir())
        return QFile::remove(path);
    bool ok = true;
    // Hidden and system entries are listed too, since one left over would make the final rmdir
    // fail. Leaving out "." and ".." keeps the recursion from climbing into the parent.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info(entry);
        // The removal stands to the left of && so that it runs even after an earlier failure; one
        // entry that stays does not stop the rest from being removed.
        if (info.isDir() && !info.isSymLink())
            ok = removeFolderTree(entry) && ok;
        else
            ok = QFile::remove(entry) && ok;
    }
    return QDir().rmdir(path) && ok;
}

void makeFreshUpdateFolder(const QString &path)
{
    // The result is not needed here: whatever could not be removed makes a later step throw, at
    // the latest the check that the folder is empty.
    removeFolderTree(path);
    if (!makePrivateFolder(path))
        throw std::runtime_error("Cannot make the update folder");
    // Made just now: anything else here was planted between the removal and the creation.
    const QFileInfo made(path);
    if (made.isSymLink() || !made.isDir())
        throw std::runtime_error("The update folder is not a plain folder");
#ifdef Q_OS_UNIX
    if (made.ownerId() != ::getuid())
        throw std::runtime_error("The update folder belongs to another user");
#endif
    if (QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size() != 0)
        throw std::runtime_error("The update folder is not empty");
}

WindowsUpdater::WindowsUpdater(std::function<void()> quit, QUrl serviceBase, Clock &clock)
    : WindowsUpdater(std::move(quit), std::move(serviceBase), clock,
                     TestSetup{QString(), defaultFolder(),
#ifdef Q_OS_WIN
                               launchDetached,
#else
                               // Nothing downloaded is ever started here.
                               Launcher(),
#endif
                               [](int code) { std::exit(code); },
#ifdef Q_OS_WIN
                               true
#else
                               false
#endif
                     })
{
}

WindowsUpdater::WindowsUpdater(std::function<void()> quit, QUrl serviceBase, Clock &clock, TestSetup setup)
    : m_quit(std::move(quit)), m_base(std::move(serviceBase)), m_clock(clock), m_publicKey(std::move(setup.publicKey)),
      m_folder(std::move(setup.folder)), m_launcher(std::move(setup.launcher)), m_exit(std::move(setup.exit)),
      m_supported(setup.supported), m_client(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are answers, never followed: the trusted-link rule holds for every byte.
    m_client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The flag changes before the members are destroyed, so an operation resumed while the network
// manager goes down already sees that the updater has ended.
WindowsUpdater::~WindowsUpdater()
{
    // An operation still waiting ends without touching this updater.
    *m_alive = false;
}

// Version "1.2.3" gives "velmora-1.2.3-setup.exe".
QString WindowsUpdater::installerName(const QString &version)
{
    return QStringLiteral("velmora-") + version + QStringLiteral("-setup.exe");
}

QString WindowsUpdater::defaultFolder()
{
    // Without a usable data folder the updater still gets a place of its own: a dot folder
    // directly in the user's home.
    try {
        return QDir(productDataFolder()).filePath(QStringLiteral("velmora-update"));
    } catch (const std::runtime_error &) {
        return QDir(QDir::homePath()).filePath(QStringLiteral(".velmora-update"));
    }
}

QCoro::Task<std::optional<ClientRelease>> WindowsUpdater::check()
{
    // The path starts with a slash, so it replaces any path of the service base and keeps only its
    // scheme, host and port.
    QUrl url = m_base.resolved(QUrl(QStringLiteral("/qel_voip/release/windows")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("current_version"), QString::fromLatin1(kCurrentClientVersion));
    query.addQueryItem(QStringLiteral("target"), QStringLiteral("windows"));
    query.addQueryItem(QStringLiteral("arch"), QStringLiteral("x86_64"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = m_client->get(request);
    // A copy of the shared flag, because after the wait the member itself may no longer exist.
    const std::shared_ptr<bool> alive = m_alive;
    UpdateReplyHold hold{reply, alive};
    bool timedOut = false;
    bool tooLong = false;
    QByteArray body;
    QPointer<QNetworkReply> guard(reply);
    // Aborting ends the reply, which resumes the wait below; the flag is what later tells a
    // timeout from an ordinary network error. The guard turns null if the reply is deleted first.
    auto timer = m_clock.singleShot(feedTimeout, [&timedOut, guard] {
        timedOut = true;
        if (guard)
            guard->abort();
    });
    // Reads as data arrives, so an oversized answer is cut off early instead of being buffered
    // whole. The flag is set before abort(), so signals raised by the abort do not read again.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &tooLong] {
        if (!tooLong && !readCapped(*reply, kReleaseFeedCap, body)) {
            tooLong = true;
            reply->abort();
        }
    });
    const bool finished = co_await replyFinished(reply);
    // Comes before any use of the reply or a member, as both may be gone when the updater was
    // destroyed during the wait.
    if (!*alive || !finished)
        throw std::runtime_error("Updater closed");
    timer.reset();
    // The two flags are looked at before the reply's own error: an abort from here would otherwise
    // be reported as a plain cancelled request.
    if (timedOut)
        throw std::runtime_error("Release check timed out");
    if (tooLong)
        throw FormatException(QStringLiteral("Release feed answer too long"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status code means that no HTTP answer arrived, for example when the host could not be
    // reached.
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    // 204 means there is no release to offer, which is a normal result and not an error.
    if (status.toInt() == 204)
        co_return std::nullopt;
    if (status.toInt() != 200)
        throw UpdateHttpError(status.toInt(), url);
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    // Picks up bytes still buffered when the reply finished, under the same cap as before.
    if (!readCapped(*reply, kReleaseFeedCap, body))
        throw FormatException(QStringLiteral("Release feed answer too long"));
    co_return releaseFromFeed(body, QString::fromLatin1(kCurrentClientVersion), m_base);
}

QCoro::Task<UpdateProgress> WindowsUpdater::download(ClientRelease release, ProgressCallback onProgress)
{
    // Checked before anything on disk changes, so a refused link leaves an earlier verified
    // installer and its record in place.
    if (!isTrustedUpdateLink(release, m_base))
        throw FormatException(QStringLiteral("Untrusted update link"));
    // Clears what an earlier cancel() left set, and forgets the earlier installer before its
    // folder is wiped, so m_file does not name a removed file.
    m_cancelled = false;
    m_file.reset();
    makeFreshUpdateFolder(m_folder);
    // The version matched the release pattern: the name holds digits and dots only.
    const QString path = QDir(m_folder).filePath(installerName(release.version));
    QFile file(path);
    // NewOnly makes the open fail if the name already exists, so no file or link already there is
    // written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("Cannot create the installer file");

    QNetworkRequest request{QUrl(release.url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_client->get(request);
    m_active = reply;
    const std::shared_ptr<bool> alive = m_alive;
    UpdateReplyHold hold{reply, alive};
    struct Run {
        qint64 received = 0;
        qint64 total = 0;
        qint64 cap = 0;
        qint64 lastReport = 0;
        bool timedOut = false;
        bool cancelled = false;
        bool tooLong = false;
        bool writeFailed = false;
        bool refused = false;
        std::unique_ptr<ClockTimer> timer;
    };
    // Shared by the signal handlers and this coroutine, so the state stays valid for whichever of
    // them ends last.
    auto run = std::make_shared<Run>();
    // A declared size is a hard limit; without one, downloadCeiling of 1 GiB applies.
    run->cap = release.size > 0 ? release.size : downloadCeiling;
    run->lastReport = m_clock.nowMs();
    QPointer<QNetworkReply> guard(reply);
    Clock *clock = &m_clock;
    auto arm = [run, guard, clock](std::chrono::milliseconds after) {
        // The callback holds the state weakly: the state owns the timer, so a strong pointer would
        // form a cycle and neither would be freed. Assigning a new timer replaces the previous
        // one, which restarts the wait.
        run->timer = clock->singleShot(after, [weak = std::weak_ptr<Run>(run), guard] {
            if (const auto r = weak.lock())
                r->timedOut = true;
            if (guard)
                guard->abort();
        });
    };
    arm(headTimeout);
    // Once headers arrive, the 30 second wait for them gives way to the 60 second limit between
    // chunks. A missing or negative length becomes 0, meaning that the total is unknown.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [run, reply, arm] {
        if (run->refused)
            return;
        run->total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (run->total < 0)
            run->total = 0;
        arm(chunkGap);
    });
    bool *cancelled = &m_cancelled;
    QFile *out = &file;
    // Moves the buffered bytes into the file and returns false once the transfer is refused. It
    // runs on each readyRead and once more after the end.
    auto drain = [run, reply, out, cancelled, onProgress, clock]() -> bool {
        if (run->refused)
            return false;
        // Marks the refusal before aborting, because abort() can emit signals that lead straight
        // back into these handlers. The reason passed by reference decides which exception is
        // thrown after the wait.
        const auto refuse = [run, reply](bool &why) {
            why = true;
            run->refused = true;
            run->timer.reset();
            reply->abort();
            return false;
        };
        if (*cancelled)
            return refuse(run->cancelled);
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return true;
        // Tested before writing, so the file does not grow past the limit: with a cap of 1000 and
        // 900 received, a chunk of 200 is refused and the file stays at 900.
        if (run->received + chunk.size() > run->cap)
            return refuse(run->tooLong);
        if (out->write(chunk) != chunk.size())
            return refuse(run->writeFailed);
        run->received += chunk.size();
        const qint64 now = clock->nowMs();
        // Reports are spaced by more than 250 ms: a chunk 250 ms after the last report is silent,
        // one at 251 ms reports.
        if (now - run->lastReport > progressIntervalMs) {
            run->lastReport = now;
            if (onProgress)
                onProgress(makeProgress(UpdatePhase::Downloading, run->received, run->total));
        }
        return true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [drain, arm, run] {
        if (drain() && !run->refused)
            arm(chunkGap);
    });
    const bool finished = co_await replyFinished(reply);
    run->timer.reset();
    if (!*alive || !finished)
        throw DownloadCancelled();
    // Only this download's own reply is cleared; a newer one may have taken the slot meanwhile.
    if (m_active == reply)
        m_active.clear();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // Collects what arrived after the last readyRead. An error page or a broken transfer is not
    // read further.
    if (!run->refused && status == 200 && reply->error() == QNetworkReply::NoError)
        drain();
    // Closing flushes buffered data, so the verification below reads the whole file from disk.
    file.close();
    // The order of these checks matters: cancelling, timing out and refusing all abort the reply,
    // so their causes must be tested before the general network error. The member covers a
    // cancel() that aborted between chunks, when the handler had no chance to notice it.
    if (run->cancelled || m_cancelled)
        throw DownloadCancelled();
    if (run->timedOut)
        throw std::runtime_error("Update download timed out");
    if (run->writeFailed)
        throw std::runtime_error("Cannot write the installer file");
    if (run->tooLong)
        throw FormatException(QStringLiteral("Download larger than announced"));
    if (status != 0 && status != 200)
        throw UpdateHttpError(status, QUrl(release.url));
    // A body cut short counts as incomplete, whatever the transport said about it.
    if (run->total >= 1 && run->total != run->received)
        throw FormatException(QStringLiteral("Incomplete download"));
    if (status == 0 || reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());

    const QString signature = release.signature;
    const QString version = release.version;
    const WindowsUpdater *self = this;
    // Named: GCC 12 destroys a capturing lambda written inside co_await more than once.
    std::function<void()> verify = [self, path, signature, version] { self->verifyNow(path, signature, version); };
    // Reading and checking a large file would block the calling thread, so it runs on the pool. A
    // failed verification throws here and m_file stays empty.
    co_await runOnThreadPool(std::move(verify));
    // The verified bytes stay as they are until they are started.
    QFile::setPermissions(path, QFile::ReadOwner);
    m_file = Verified{path, signature, version};
    co_return makeProgress(UpdatePhase::Ready, run->received, run->total);
}

// Runs on a pool thread. It reads only its arguments and the key, which does not change after
// construction, so it needs no lock.
void WindowsUpdater::verifyNow(const QString &path, const QString &signature, const QString &version) const
{
    if (m_publicKey.isEmpty())
        Minisign::verify(path, signature, version);
    else
        Minisign::verify(path, signature, version, m_publicKey);
}

QCoro::Task<UpdateProgress> WindowsUpdater::status()
{
    co_return makeProgress(m_file ? UpdatePhase::Ready : UpdatePhase::Idle);
}

QCoro::Task<> WindowsUpdater::cancel()
{
    // The flag is set before the abort, so the download that resumes from it reports a
    // cancellation and not a network error.
    m_cancelled = true;
    m_file.reset();
    // The transfer stops now rather than at its next chunk.
    if (m_active)
        m_active->abort();
    removeFolderTree(m_folder);
    co_return;
}

QCoro::Task<UpdateProgress> WindowsUpdater::install()
{
    // The file may have been deleted since it was verified; that is answered with a Failed result
    // instead of an exception.
    if (!m_file || !QFileInfo::exists(m_file->path))
        co_return makeProgress(UpdatePhase::Failed, 0, 0, QStringLiteral("missing"));
    if (!m_launcher)
        throw std::runtime_error("Installers are not started on this platform");
    // A copy, since cancel() can reset m_file while the verification is awaited.
    const Verified file = *m_file;
    const WindowsUpdater *self = this;
    // Checked again just before it runs: the file is what was verified.
    std::function<void()> verify = [self, file] { self->verifyNow(file.path, file.signature, file.version); };
    co_await runOnThreadPool(std::move(verify));
    if (!m_launcher(QDir::toNativeSeparators(file.path),
                    {QStringLiteral("/P"), QStringLiteral("/UPDATE"), QStringLiteral("/R")}))
        throw std::runtime_error("The installer did not start");
    // Reached only when the installer did start; a failed launch leaves the application running.
    // The quit callback goes first, because the exit function normally ends the process and the
    // return below is then not reached.
    if (m_quit)
        m_quit();
    if (m_exit)
        m_exit(0);
    co_return makeProgress(UpdatePhase::Ready);
}

QCoro::Task<> WindowsUpdater::openInstallPermission()
{
    co_return;
}

} // namespace velmora
