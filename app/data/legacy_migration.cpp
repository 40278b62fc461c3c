#include "data/legacy_migration.h"

#include "core/api/format_exception.h"
#include "data/chat_transfer.h"
#include "data/chat_transfer_file.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <exception>

namespace velmora {

namespace {

const QString kStoreFile = QStringLiteral("chat.sqlite");

[[noreturn]] void fail(const QString &message)
{
    throw FormatException(message);
}

} // namespace

void copyFolderTree(const QString &folder, const QString &target)
{
    if (!QDir().mkpath(target))
        fail(QStringLiteral("Cannot create folder"));
    const QDir source(folder);
    const auto items = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &item : items) {
        if (item.isSymLink())
            continue;
        const QString destination = QDir(target).filePath(item.fileName());
        if (item.isDir()) {
            copyFolderTree(item.filePath(), destination);
        } else if (item.isFile()) {
            QFile::remove(destination);
            if (!QFile::copy(item.filePath(), destination))
                fail(QStringLiteral("Cannot copy file"));
        }
    }
}

QCoro::Task<> rewriteMovedPaths(QString oldFolder, QString newFolder)
{
    const QString storePath = QDir(newFolder).filePath(kStoreFile);
    if (!QFileInfo::exists(storePath))
        co_return;
    ChatDatabase store(storePath);
    std::exception_ptr error;
    try {
        co_await store.ready();
#ifdef Q_OS_WIN
        // Windows paths: compared without regard to case or separator.
        QString prefix = oldFolder;
        prefix.replace(QLatin1Char('/'), QLatin1Char('\\'));
        prefix = prefix.toLower();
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
    store.close();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> migrateLegacyChatFolder(QString oldFolder, QString newFolder)
{
    if (!QFileInfo::exists(newFolder)) {
        std::exception_ptr error;
        try {
            copyFolderTree(oldFolder, newFolder);
            co_await rewriteMovedPaths(oldFolder, newFolder);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            if (QFileInfo::exists(newFolder))
                QDir(newFolder).removeRecursively();
            std::rethrow_exception(error);
        }
        co_return;
    }
    const QString oldStore = QDir(oldFolder).filePath(kStoreFile);
    if (!QFileInfo::exists(oldStore))
        co_return;

    QTemporaryDir temporary(QDir::temp().filePath(QStringLiteral("qx-legacy-XXXXXX")));
    if (!temporary.isValid())
        fail(QStringLiteral("Cannot create temporary folder"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = oldStore + suffix;
        if (QFileInfo::exists(from) && !QFile::copy(from, temporary.filePath(kStoreFile + suffix)))
            fail(QStringLiteral("Cannot copy file"));
    }
    ChatDatabase old(temporary.filePath(kStoreFile));
    ChatDatabase receiving(QDir(newFolder).filePath(kStoreFile));
    std::exception_ptr error;
    try {
        co_await old.ready();
        co_await receiving.ready();
        ChatTransfer transfer(receiving, newFolder, QFileInfo(newFolder).fileName());
        co_await transfer.mergeDatabase(old, oldFolder);
    } catch (...) {
        error = std::current_exception();
    }
    receiving.close();
    old.close();
    temporary.remove();
    if (error)
        std::rethrow_exception(error);
}

} // namespace velmora
