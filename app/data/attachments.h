#pragma once

// Local copies of chat attachments in the account folder: files sent from this device
// ("sent") and downloaded, verified and decrypted files of received messages
// ("received"). The rules every outgoing file must pass are in attachment_rules.h.

#include "core/async/single_flight.h"
#include "data/attachment_rules.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatDatabase;
class Clock;
class Repository;
struct Attachment;
struct ChatEntry;

// The downloaded bytes of an attachment as the user sees them: unchanged without an
// "encryption" descriptor, otherwise decrypted (see decryptAttachmentBytes).
QCoro::Task<QByteArray> decryptAttachment(QByteArray bytes, Attachment attachment);

// One per signed-in account. Create it with std::make_shared: a download in flight keeps
// the store alive until it ends. Everything runs on the thread that made the store;
// hashing and file writes run on background workers.
class AttachmentStore : public std::enable_shared_from_this<AttachmentStore> {
public:
    using Folder = std::function<QString()>;

    // Largest declared size of a received file, plain and end-to-end encrypted.
    static constexpr qint64 kPlainLimit = 20'971'520;
    static constexpr qint64 kEncryptedLimit = 29'360'128;

    AttachmentStore(Folder folder, std::shared_ptr<Repository> repository,
                    std::shared_ptr<ChatDatabase> database, Clock *clock = nullptr);
    ~AttachmentStore();
    AttachmentStore(const AttachmentStore &) = delete;
    AttachmentStore &operator=(const AttachmentStore &) = delete;

    // The sub-folder `name` of the account folder, created with its parents.
    QCoro::Task<QString> directory(QString name);
    // Writes a file sent from this device to "sent/<clientMessageId>_<safe name>",
    // replacing an older one, and returns its path.
    QCoro::Task<QString> saveSent(QString clientMessageId, QString fileName, QByteArray bytes);
    // The local file of the entry's attachment, downloaded when missing. Concurrent calls
    // for one entry share one download.
    QCoro::Task<QString> ensureLocal(ChatEntry entry);
    // Downloads, verifies, decrypts and stores a received attachment; fails with
    // ApiException ("CHAT_RECALLED", "CHAT_ATTACHMENT_EXPIRED", "API_DOWNLOAD_INVALID",
    // "API_DOWNLOAD_CORRUPT" and the errors of the service client), or with the
    // decryption's errors. The caller keeps the store alive meanwhile.
    QCoro::Task<QString> download(ChatEntry entry);
    // Deletes a local file inside the account folder; nothing happens for none, a missing
    // file or one outside the folder, and file-system errors are ignored.
    QCoro::Task<> deleteFile(std::optional<QString> path);

    // Whether the file's canonical path lies inside the account folder.
    bool holds(const QString &path) const { return isInsideAccount(path); }
    // Downloads in flight (by entry key).
    bool isPending(const QString &entryKey) const { return m_pending.contains(entryKey); }
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    QString subFolder(const QString &name) const;
    bool isInsideAccount(const QString &path) const;
    void removeLocal(const QString &path) const;

    Folder m_folder;
    std::shared_ptr<Repository> m_repository;
    std::shared_ptr<ChatDatabase> m_database;
    Clock *m_clock;
    SingleFlight<QString, QString> m_pending;
};

} // namespace velmora
