/*
 * Implements the password length check and the life of a staging copy: its name, its creation and
 * the later sweep. The name built by stagingPath() and the pattern in removeStagingLeftovers()
 * have to stay in step, or leftovers would no longer be found.
 */
#include "pages/chat_transfer_page/chat_transfer_rules.h"

#include "core/api/format_exception.h"
#include "data/local/private_files.h"

#include <QDir>
#include <QFile>

namespace velmora::chat_transfer {

bool passwordLongEnough(const QString &password)
{
    qsizetype points = 0;
    for (auto it = password.cbegin(); it != password.cend(); ++it) {
        // A surrogate pair counts once: 11 letters and one emoji are 13 UTF-16 units but 12 points
        // and pass, while six emoji are 12 units and fail.
        if (it->isHighSurrogate() && it + 1 != password.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++points;
    }
    return points >= kMinPasswordLength;
}

QString stagingPath(const QString &accountFolder, qint64 micros)
{
    return QDir(accountFolder).filePath(QStringLiteral("transfer-input-%1.qxchat").arg(micros));
}

void removeStagingLeftovers(const QString &accountFolder)
{
    const QDir dir(accountFolder);
    for (const QString &name :
         dir.entryList({QStringLiteral("transfer-input-*.qxchat")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

void stageCopy(const QString &source, const QString &target, qint64 cap)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FormatException(QStringLiteral("Transfer file unreadable"));
    QFile out(target);
    // Owner-only from the start: the copy holds the user's whole encrypted history.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly, kPrivateFile))
        throw FormatException(QStringLiteral("Transfer staging failed"));
    qint64 total = 0;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            throw FormatException(QStringLiteral("Transfer file unreadable"));
        if (n == 0)
            break;
        total += n;
        // Checked before writing, so the target never exceeds `cap`, and a file of exactly `cap`
        // bytes passes.
        if (total > cap)
            throw FormatException(QStringLiteral("Transfer too large"));
        // Flushing each chunk makes a full disk show up here as an error instead of going
        // unnoticed when the file closes.
        if (out.write(chunk.constData(), n) != n || !out.flush())
            throw FormatException(QStringLiteral("Transfer staging failed"));
    }
}

} // namespace velmora::chat_transfer
