#pragma once

// Files and folders dragged from the file manager, made ready to go into the composer: plain
// files are checked and passed on by path, each folder is packed into a ZIP file (its directory
// structure kept) that is passed on as bytes. Nothing is uploaded here.
//
// Paths follow this platform's own rules: on Linux two paths name the same item only when
// their cleaned absolute forms are equal, letter case counts and "/" is the only separator.

#include "data/attachment_rules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

struct DroppedFile {
    QString name;
    qint64 size = 0;
    QString path;                    // a plain file
    std::optional<QByteArray> bytes; // a packed folder
};

// A refused drop: the reason of AttachmentRejected and the offending item's name (empty for
// "count"). Reasons beyond validateAttachment's: "unreadable", "count", "folderLimit",
// "folderLink".
class DropRejected : public AttachmentRejected {
public:
    DropRejected(QString name, QString reason) : AttachmentRejected(std::move(reason)), m_name(std::move(name)) {}
    const QString &name() const noexcept { return m_name; }

private:
    QString m_name;
};

class DroppedFiles {
public:
    // Limits of one dropped folder.
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxEntries = 10'000;
    static constexpr qint64 kMaxSourceBytes = 209'715'200;
    static constexpr qint64 kMaxZipBytes = 20'971'520;
    // The prefix of the temporary folder a folder is packed in.
    static QString temporaryPrefix();

    // The prepared attachments, in the order of the dropped paths, made on a worker thread.
    // Fails with DropRejected (or passes on any other failure); one bad item fails the drop.
    static QCoro::Task<QList<DroppedFile>> collect(QStringList paths, int limit);
    // The same on the calling thread.
    static QList<DroppedFile> prepare(const QStringList &paths, int limit);

private:
    // Packs one folder into "<its name>.zip".
    static DroppedFile zipFolder(const QString &folder);
};

} // namespace velmora
