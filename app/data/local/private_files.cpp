/*
 * Creates folders one level at a time so that each new level gets the owner-only mode, while
 * parents that already existed keep theirs.
 */
#include "data/local/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace velmora {

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The missing part of the path, outermost first.
    QStringList missing;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // With only /a present, /a/b/c leaves /a/b, then /a/b/c in the list.
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : missing) {
        // A failed mkdir is tolerated when the folder has appeared since the scan.
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir())
            return false;
        QFile::setPermissions(folder, kPrivateFolder);
    }
    if (!QFileInfo(path).isDir())
        return false;
    QFile::setPermissions(path, kPrivateFolder);
    return true;
}

bool makePrivateFile(const QString &path)
{
    // Folders are refused, since without the execute bit they could not be entered.
    return QFileInfo(path).isFile() && QFile::setPermissions(path, kPrivateFile);
}

} // namespace velmora
