/*
 * Writes a picture to a file on the thread pool and, once that has succeeded, opens its folder and
 * hands back the path; if no file manager opens, the call fails but the file stays on disk.
 */
#include "platform/share_image.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/async/thread_pool.h"
#include "data/attachment_rules.h"
#include "data/local/private_files.h"

#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace velmora {

QString sharedImagesFolder()
{
    // Not the shared temporary folder: others on the machine must not plant files there.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("shared"));
}

FolderRevealer systemFolderRevealer()
{
    return [](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

QCoro::Task<QString> shareImage(QByteArray bytes, QString name, std::optional<QRectF> origin, QString label,
                                QString folder, FolderRevealer reveal)
{
    (void)origin;
    (void)label;
    if (bytes.isEmpty())
        throw FormatException(QStringLiteral("Image is empty"));
    const QString path = QDir(folder).filePath(safeFileName(name));
    // The job owns its folder, path and bytes because it runs on another thread; bytes is moved
    // from here on, hence the empty check above.
    auto write = [folder, path, bytes = std::move(bytes)] {
        if (!makePrivateFolder(folder))
            return false;
        QSaveFile file(path);
        // QSaveFile writes to a temporary file, so a short write leaves an earlier picture of that
        // name untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
        // commit puts the file under its final name, so access by that path is restricted
        // afterwards.
        return file.commit() && makePrivateFile(path);
    };
    QCoro::Task<bool> writing = runOnThreadPool(std::move(write));
    if (!co_await std::move(writing))
        throw ApiException(QStringLiteral("SHARE_FAILED"), QStringLiteral("The picture could not be kept for sharing"));
    if (!reveal || !reveal(folder))
        throw ApiException(QStringLiteral("SHARE_FAILED"), QStringLiteral("No file manager opened"));
    co_return path;
}

} // namespace velmora
