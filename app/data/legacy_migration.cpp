/*
 * Brings chat data from one account folder into another. When the new folder does not exist, the
 * old tree is copied into a staging folder beside it, the paths in the copied store are rewritten,
 * and a rename puts the result in place. When it does exist, only a temporary copy of the old
 * store is opened and merged into the new one. Stores opened here are closed before their folder
 * is renamed or removed, also after a failure, and the error is rethrown only then.
 */
#include "data/legacy_migration.h"

#include "data/chat_transfer.h"
#include "data/chat_transfer_file.h"
#include "data/format_failure.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"
#include "data/local/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <exception>

namespace velmora {

namespace {

const QString kStoreFile = QStringLiteral("chat.sqlite");

} // namespace

void copyFolderTree(const QString &folder, const QString &target)
{
    if (!makePrivateFolder(target))
        throwFormatError("Cannot create folder");
    const QDir source(folder);
    const auto items = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &item : items) {
        // The link test comes first because isDir and isFile follow links: a link to a parent
        // folder would otherwise make the recursion endless.
        if (item.isSymLink())
            continue;
        const QString destination = QDir(target).filePath(item.fileName());
        if (item.isDir()) {
            copyFolderTree(item.filePath(), destination);
        } else if (item.isFile()) {
            // QFile::copy does not overwrite, so a file already at the destination has to go
            // first.
            QFile::remove(destination);
            if (!QFile::copy(item.filePath(), destination) || !makePrivateFile(destination))
                throwFormatError("Cannot copy file");
        }
    }
}

namespace {

// Points local paths under `oldFolder` at `newFolder` in the store at `storePath`, and
// closes the store before it completes.
QCoro::Task<> rewriteStorePaths(QString storePath, QString oldFolder, QString newFolder)
{
    if (!QFileInfo::exists(storePath))
        co_return;
    ChatDatabase store(storePath);
    // A catch block cannot contain co_await, so the error is kept here until the store has been
    // closed.
    std::exception_ptr error;
    try {
        co_await store.ready();
#ifdef Q_OS_WIN
        // Windows paths: compared without regard to case or separator.
        QString prefix = oldFolder;
        prefix.replace(QLatin1Char('/'), QLatin1Char('\\'));
        prefix = prefix.toLower();
        // The normalised prefix serves the comparison only. The tail is cut from the stored path
        // itself, so its case and separators survive.
        const std::int64_t length = codePointCount(prefix);
        auto update = [prefix, length, newFolder](ChatTransaction &t) {
            auto q = t.sql().query(
                "UPDATE entries SET local_path = ? || substr(local_path, ?) "
                "WHERE local_path IS NOT NULL AND lower(replace(substr(local_path, 1, ?), '/', '\\')) = ? "
                "AND substr(local_path, ?, 1) IN ('/', '\\')");
            q.bind({SqlValue(newFolder), SqlValue(length + 1), SqlValue(length), SqlValue(prefix),
                    SqlValue(length + 1)});
            q.run();
        };
#else
        // Elsewhere paths are case-sensitive and "/" is the only separator.
        const QString prefix = oldFolder;
        // SQLite's substr counts characters while QString::size counts UTF-16 units, hence the
        // length in code points. For the old folder "/old/a" it is 6: "/old/a/x.png" has "/" at
        // position 7 and becomes the new folder plus "/x.png", while "/old/ab/x.png" has "b" there
        // and stays as it is.
        const std::int64_t length = codePointCount(prefix);
        auto update = [prefix, length, newFolder](ChatTransaction &t) {
            auto q = t.sql().query("UPDATE entries SET local_path = ? || substr(local_path, ?) "
                                   "WHERE local_path IS NOT NULL AND substr(local_path, 1, ?) = ? "
                                   "AND substr(local_path, ?, 1) = '/'");
            q.bind({SqlValue(newFolder), SqlValue(length + 1), SqlValue(length), SqlValue(prefix),
                    SqlValue(length + 1)});
            q.run();
        };
#endif
        co_await store.transaction(std::move(update));
    } catch (...) {
        error = std::current_exception();
    }
    co_await store.closed();
    if (error)
        std::rethrow_exception(error);
}

// Copies the old folder into a sibling of the new one, rewrites the copy's paths to the
// new place, and renames the sibling into place last.
QCoro::Task<> copyIntoPlace(QString oldFolder, QString newFolder, LegacyMigrationHooks hooks)
{
    const QFileInfo target(newFolder);
    const QString parent = target.absolutePath();
    if (!makePrivateFolder(parent))
        throwFormatError("Cannot create folder");
    // Siblings of an earlier run that did not finish.
    const QString prefix = QLatin1Char('.') + target.fileName() + QStringLiteral(".migrating-");
    const QDir parentDir(parent);
    for (const QString &stale : parentDir.entryList({prefix + QLatin1Char('*')},
                                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(parentDir.filePath(stale)).removeRecursively();

    // Staging shares its parent with the target, so the final rename does not cross file systems.
    // Until that rename, an exception makes the destructor delete the partial copy.
    QTemporaryDir staging(parentDir.filePath(prefix + QStringLiteral("XXXXXX")));
    if (!staging.isValid())
        throwFormatError("Cannot create folder");
    copyFolderTree(oldFolder, staging.path());
    if (hooks.afterCopy)
        hooks.afterCopy();
    // The store lies in staging, yet its paths are pointed at the final folder, which does not
    // exist at this moment.
    co_await rewriteStorePaths(QDir(staging.path()).filePath(kStoreFile), oldFolder, newFolder);
    // The target is tested again because it may have appeared while the steps above were awaited.
    if (QFileInfo::exists(newFolder) || !QDir().rename(staging.path(), newFolder))
        throwFormatError("Cannot move folder into place");
    staging.setAutoRemove(false);
}

} // namespace

QCoro::Task<> rewriteMovedPaths(QString oldFolder, QString newFolder)
{
    co_await rewriteStorePaths(QDir(newFolder).filePath(kStoreFile), oldFolder, newFolder);
}

QCoro::Task<> migrateLegacyChatFolder(QString oldFolder, QString newFolder, LegacyMigrationHooks hooks)
{
    if (!QFileInfo::exists(newFolder)) {
        co_await copyIntoPlace(oldFolder, newFolder, std::move(hooks));
        co_return;
    }
    const QString oldStore = QDir(oldFolder).filePath(kStoreFile);
    if (!QFileInfo::exists(oldStore))
        co_return;

    // Opening a database can write to it, so the merge reads a copy and leaves the old folder
    // alone. The "-wal" file comes along because it can hold commits that are not in the main file
    // yet.
    QTemporaryDir temporary(QDir::temp().filePath(QStringLiteral("qx-legacy-XXXXXX")));
    if (!temporary.isValid())
        throwFormatError("Cannot create temporary folder");
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = oldStore + suffix;
        if (QFileInfo::exists(from) && !QFile::copy(from, temporary.filePath(kStoreFile + suffix)))
            throwFormatError("Cannot copy file");
    }
    ChatDatabase old(temporary.filePath(kStoreFile));
    ChatDatabase receiving(QDir(newFolder).filePath(kStoreFile));
    std::exception_ptr error;
    try {
        co_await old.ready();
        co_await receiving.ready();
        ChatTransfer transfer(receiving, newFolder, QFileInfo(newFolder).fileName());
        // Only the store was copied, so the merge is told the old folder, where the attachments
        // still are, and not the temporary one.
        co_await transfer.mergeDatabase(old, oldFolder);
    } catch (...) {
        error = std::current_exception();
    }
    co_await receiving.closed();
    co_await old.closed();
    temporary.remove();
    if (error)
        std::rethrow_exception(error);
}

} // namespace velmora
