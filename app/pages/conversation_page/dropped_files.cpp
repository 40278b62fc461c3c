#include "pages/conversation_page/dropped_files.h"

#include <QFileInfo>
#include <QUrl>

namespace velmora {

QList<DroppedFile> collectDroppedFiles(const QStringList &paths, int room)
{
    if (paths.size() > room)
        throw DropRejected(QString(), QStringLiteral("count"));
    QList<DroppedFile> files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders are not packed here: only regular, readable files are taken.
        if (!info.isFile() || !info.isReadable())
            throw DropRejected(info.fileName(), QStringLiteral("unreadable"));
        files.append({info.fileName(), info.size(), info.absoluteFilePath(), std::nullopt});
    }
    return files;
}

QString dropRejectedText(bool zh, const DropRejected &rejected)
{
    const QString reason = attachmentRejectedText(zh, rejected);
    return rejected.name().isEmpty() ? reason : rejected.name() + QStringLiteral(": ") + reason;
}

} // namespace velmora
