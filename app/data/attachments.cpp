/*
 * Keeps attachment files in the account folder and links received ones to their chat rows.
 * ensureLocal returns a usable stored file or joins callers to one shared download, which
 * driveDownload runs and settles. A download asks the service for access, checks length and hash,
 * decrypts if needed, writes the file and finally records its path in a database transaction,
 * where a recall that came in meanwhile takes precedence. Hashing and writing go to workers, while
 * the map of pending downloads stays on the store's own thread and needs no lock.
 */
#include "data/attachments.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/async/worker.h"
#include "core/time/clock.h"
#include "data/chat_models.h"
#include "data/local/chat_database.h"
#include "data/local/private_files.h"
#include "data/repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

ApiException recalled()
{
    return ApiException(QStringLiteral("CHAT_RECALLED"), QString());
}

ApiException corrupt()
{
    return ApiException(QStringLiteral("API_DOWNLOAD_CORRUPT"), QStringLiteral("Checksum"));
}

// Expiry times are Unix seconds; the clock counts milliseconds. Out-of-range times
// never overflow: far past has expired, far future has not.
bool hasExpired(qint64 expiresAtSeconds, qint64 nowMs)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 1000;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min() / 1000;
    if (expiresAtSeconds > kMax)
        return false;
    // The range test comes first so that the multiplication cannot overflow. The moment of expiry
    // itself counts as expired: a time of 1,000 seconds has passed once the clock reads 1,000,000.
    return expiresAtSeconds < kMin || nowMs >= expiresAtSeconds * 1000;
}

// Through a temporary file beside the target, renamed into place once flushed to disk,
// so a failed write never leaves a partial file under the final name.
void writeFileReplacing(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Permissions are set before the first byte is written, so the content does not lie on disk
    // under wider ones. Without a successful commit, QSaveFile discards its temporary file and
    // leaves an older target as it was.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), file.errorString());
}

QCoro::Task<> writeOnWorker(QString path, QByteArray bytes)
{
    auto work = [path = std::move(path), bytes = std::move(bytes)] { writeFileReplacing(path, bytes); };
    co_await runOnNewWorker(std::move(work));
}

// Length and lower-case hex SHA-256 against what the service declared.
QCoro::Task<bool> matchesDeclared(QByteArray bytes, qint64 size, QString sha256)
{
    // Carries the answer out of the worker; shared ownership keeps it valid for both the lambda
    // and this coroutine. A wrong length settles the matter before any hashing.
    auto matches = std::make_shared<bool>(false);
    auto work = [bytes = std::move(bytes), size, sha256 = std::move(sha256), matches] {
        *matches = bytes.size() == size &&
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) ==
                       sha256;
    };
    co_await runOnNewWorker(std::move(work));
    co_return *matches;
}

} // namespace

QCoro::Task<QByteArray> decryptAttachment(QByteArray bytes, Attachment attachment)
{
    if (!attachment.encryption)
        co_return bytes;
    Json encryption = *attachment.encryption;
    co_return co_await decryptAttachmentBytes(std::move(bytes), std::move(encryption), attachment.size);
}

AttachmentStore::AttachmentStore(Folder folder, std::shared_ptr<Repository> repository,
                                 std::shared_ptr<ChatDatabase> database, Clock *clock)
    : m_folder(std::move(folder)), m_repository(std::move(repository)), m_database(std::move(database)),
      m_clock(clock ? clock : &Clock::system())
{
}

AttachmentStore::~AttachmentStore() = default;

// The account folder is asked for on each call, not remembered from construction.
QString AttachmentStore::subFolder(const QString &name) const
{
    const QString path = QDir(m_folder()).filePath(name);
    makePrivateFolder(path);
    return path;
}

// Canonical paths resolve links and "..", so a link inside the folder that points elsewhere is not
// accepted. A missing file has an empty canonical path and counts as outside. The added slash
// keeps "/data/10/x" from matching the folder "/data/1".
bool AttachmentStore::isInsideAccount(const QString &path) const
{
    const QString folder = QFileInfo(m_folder()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

QCoro::Task<QString> AttachmentStore::directory(QString name)
{
    co_return subFolder(name);
}

QCoro::Task<QString> AttachmentStore::saveSent(QString clientMessageId, QString fileName, QByteArray bytes)
{
    // Client message ids are made on this device; one that could leave the folder is a bug.
    if (clientMessageId.isEmpty() || clientMessageId.contains(QLatin1Char('/')) ||
        clientMessageId.contains(QLatin1Char('\\')))
        throw std::invalid_argument("saveSent: unusable client message id");
    // The id in front keeps files of the same name from different messages apart, while saving the
    // same message and name again replaces its file.
    const QString path = QDir(subFolder(QStringLiteral("sent")))
                             .filePath(clientMessageId + QLatin1Char('_') + safeFileName(fileName));
    co_await writeOnWorker(path, std::move(bytes));
    co_return path;
}

QCoro::Task<QString> AttachmentStore::ensureLocal(ChatEntry entry)
{
    // A stored path counts only while its file exists inside the account folder.
    if (entry.localPath && !entry.localPath->isEmpty() && QFileInfo(*entry.localPath).isFile() &&
        isInsideAccount(*entry.localPath))
        co_return *entry.localPath;
    SharedResult<QString> shared;
    if (const auto found = m_pending.constFind(entry.entryKey); found != m_pending.constEnd()) {
        shared = *found;
    } else {
        // Inserted before the start because a QCoro task runs at once up to its first suspension:
        // a download that fails immediately must already find its map entry to remove it. The task
        // is not awaited here; callers wait on the shared result instead.
        m_pending.insert(entry.entryKey, shared);
        driveDownload(shared_from_this(), std::move(entry), shared);
    }
    co_return co_await shared;
}

// Owns one shared download from start to finish. `self` holds the store alive even if every caller
// has gone, and both outcomes settle `result`, so no waiter is left hanging.
QCoro::Task<> AttachmentStore::driveDownload(std::shared_ptr<AttachmentStore> self, ChatEntry entry,
                                             SharedResult<QString> result)
{
    // Copied first, because the entry is moved into download below.
    const QString key = entry.entryKey;
    std::optional<QString> path;
    std::exception_ptr error;
    try {
        path = co_await self->download(std::move(entry));
    } catch (...) {
        error = std::current_exception();
    }
    // Out of the pending map before any waiter resumes, so a retry starts afresh.
    if (const auto found = self->m_pending.constFind(key);
        found != self->m_pending.constEnd() && *found == result)
        self->m_pending.erase(found);
    if (error)
        result.fail(error);
    else
        result.resolve(*path);
}

QCoro::Task<QString> AttachmentStore::download(ChatEntry entry)
{
    // A forwarded attachment is fetched under its original message id. With source 41 and own id
    // 90, the request and the file name both use 41, so several forwards can end up sharing one
    // file.
    const std::optional<std::int64_t> sourceId = entry.attachment && entry.attachment->forwardSourceMessageId
                                                     ? entry.attachment->forwardSourceMessageId
                                                     : entry.messageId;
    if (!sourceId || entry.recalledAt)
        throw recalled();
    if (entry.attachmentExpiresAt && hasExpired(*entry.attachmentExpiresAt, m_clock->nowMs()))
        throw ApiException(QStringLiteral("CHAT_ATTACHMENT_EXPIRED"), QString());

    const AttachmentAccess access = co_await m_repository->attachmentAccess(*sourceId);
    const bool encrypted = entry.attachment && entry.attachment->encryption;
    // Encrypted downloads get a higher limit because base64 turns 3 bytes into 4: a plain file of
    // 20,971,520 bytes plus its 16-byte tag becomes 27,962,048 characters, still under 29,360,128
    // with the JSON around it.
    const qint64 limit = encrypted ? kEncryptedLimit : kPlainLimit;
    if (access.size <= 0 || access.size > limit)
        throw ApiException(QStringLiteral("API_DOWNLOAD_INVALID"), QStringLiteral("Size"));

    // Capped at the declared size while reading: a longer body is corrupt by definition.
    QByteArray bytes;
    bool tooLarge = false;
    try {
        bytes = co_await m_repository->client().download(access.url, access.size);
    } catch (const ApiException &e) {
        if (e.code() != QLatin1String("API_DOWNLOAD_TOO_LARGE"))
            throw;
        tooLarge = true;
    }
    if (tooLarge)
        throw corrupt();
    // The declared size and hash describe the bytes as transferred, so this check has to come
    // before decryption.
    const bool matches = co_await matchesDeclared(bytes, access.size, access.sha256);
    if (!matches)
        throw corrupt();

    // The name in the chat row wins over the one from the service, which serves rows without
    // attachment details.
    QString name = entry.attachment ? entry.attachment->name : access.name;
    if (name.isEmpty())
        name = QStringLiteral("file");
    const QString path = QDir(subFolder(QStringLiteral("received")))
                             .filePath(QString::number(*sourceId) + QLatin1Char('_') + safeFileName(name));

    if (encrypted) {
        const Attachment attachment = *entry.attachment;
        // Decryption precedes the write, so a failed one leaves no file behind. It also checks the
        // plain size against the attachment's own, not against access.size.
        bytes = co_await decryptAttachment(std::move(bytes), attachment);
    }
    co_await writeOnWorker(path, std::move(bytes));

    // Read again: a recall that arrived meanwhile wins, and the file goes unless another
    // row (the original of a forward, or another forward) shows the same file.
    const QString key = entry.entryKey;
    enum class Outcome { kept, recalledRemove, recalledShared };
    // Reading the row, testing for other users of the path and storing it belong in one
    // transaction; split up, a recall could slip in between. A row that has been deleted is
    // treated like a recalled one.
    auto keep = [key, path](ChatTransaction &t) {
        const std::optional<ChatEntry> current = t.entryByKey(key);
        if (!current || current->recalledAt)
            return t.isPathInUse(path) ? Outcome::recalledShared : Outcome::recalledRemove;
        t.setLocalPath(key, path);
        return Outcome::kept;
    };
    Outcome outcome = Outcome::recalledShared;
    std::exception_ptr storeError;
    try {
        outcome = co_await m_database->transaction(std::move(keep));
    } catch (...) {
        storeError = std::current_exception();
    }
    if (storeError)
        std::rethrow_exception(storeError);
    // The file is removed after the transaction has ended, and only if no row was using it. Both
    // recalled outcomes then fail the call, even where the shared file stays.
    if (outcome == Outcome::recalledRemove)
        removeLocal(path);
    if (outcome != Outcome::kept)
        throw recalled();
    co_return path;
}

QCoro::Task<> AttachmentStore::deleteFile(std::optional<QString> path)
{
    if (path)
        removeLocal(*path);
    co_return;
}

void AttachmentStore::removeLocal(const QString &path) const
{
    // A missing file is not an error, so deleting the same path twice does nothing the second
    // time.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    deleteReleasedFile(m_folder(), path);
}

} // namespace velmora
