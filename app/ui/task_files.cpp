/*
 * Fetches an errand's files, checks them, keeps them in a private cache folder and opens them, and
 * lists them as rows for QML. A tap reaches TaskFilesModel::open, which starts openTaskFile; that
 * runs the download, the check and the opening as one guarded action. saveTaskFile stands between
 * the download and the disk, so bytes that fail the size or SHA-256 check are not written.
 * Programs take another path: they are kept but not opened, and openReceivedFile deals with them
 * afterwards.
 */
#include "ui/task_files.h"

#include "ui/open_local_file.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/state/providers.h"
#include "data/attachment_rules.h"
#include "data/bubble_texts.h"
#include "data/errand_repository.h"
#include "state/session.h"
#include "ui/open_local_file.h"
#include "ui/page_state.h"
#include "ui/view_context.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace velmora {

QString taskFilesFolder()
{
    // Not the shared temporary folder: others on the machine must not plant files there.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("zentarq-files"));
}

namespace {
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Owner-only folder and file, written whole or not at all.
QString writePrivateFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), QStringLiteral("Cannot create the folder"));
    // mkpath leaves the rights of an existing folder as they are, so they are set on each write.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(folder).filePath(name);
    QSaveFile out(path);
    // The rights are set on the temporary file before the commit, so the file does not appear
    // under its final name with wider ones. If any step fails, the uncommitted temporary is
    // discarded when `out` goes away, and an older file stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.commit())
        throw ApiException(QStringLiteral("API_FILE_WRITE_FAILED"), out.errorString());
    return path;
}
} // namespace

QCoro::Task<QString> saveTaskFile(QByteArray bytes, ErrandFileAccess access, ErrandFileRef file, QString folder)
{
    QString digest;
    // A wrong size already settles the matter, so hashing is skipped; the digest then stays empty
    // and the check below throws. Hashing runs on a worker because the files can be large.
    if (bytes.size() == access.size) {
        auto work = [bytes] { return sha256Hex(bytes); };
        digest = co_await QtConcurrent::run(std::move(work));
    }
    // The comparison is exact and the computed digest is lower-case hex, so access.sha256 has to
    // be in lower case as well.
    if (bytes.size() != access.size || digest != access.sha256)
        throw ApiException(QStringLiteral("API_DOWNLOAD_CORRUPT"), QStringLiteral("Checksum"));
    // The id keeps files with equal names apart: file 7 named "a.pdf" is kept as "7_a.pdf".
    // Fetching the same file under the same name again replaces the kept copy. The name that came
    // with the access wins over the one in the list.
    const QString name =
        QString::number(file.id) + QLatin1Char('_') + safeFileName(access.name.isEmpty() ? file.name : access.name);
    co_return writePrivateFile(folder, name, bytes);
}

// For a program this gives the folder that holds it, so that opening the target shows the file
// instead of running it.
QString taskFileOpenTarget(const QString &path)
{
    return isExecutableFile(path) ? QFileInfo(path).absolutePath() : path;
}

namespace {
const Provider<LocalFileOpener> localFileOpenerProviderInstance{
    "localFileOpenerProvider",
    [](Ref &) -> LocalFileOpener {
        return [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    },
    Lifetime::KeepAlive};

// Downloads, checks and keeps the file; a program is not handed to the shell here.
QCoro::Task<QString> fetchVerifyAndOpen(std::shared_ptr<ErrandRepository> repository, LocalFileOpener opener,
                                        ErrandFileRef file)
{
    // No repository is reported as a missing login.
    if (!repository)
        throw ApiException(QStringLiteral("AUTH_LOGIN_REQUIRED"));
    const ErrandFileAccess access = co_await repository->fileAccess(file.id);
    QByteArray bytes = co_await repository->client().download(access.url, access.size);
    const QString path = co_await saveTaskFile(std::move(bytes), access, file, taskFilesFolder());
    // Returned without opening and without an error; openTaskFile repeats this test on the path
    // and takes over from there.
    if (isExecutableFile(path))
        co_return path;
    // An absent opener and one that returns false end in the same error. The file stays in the
    // folder either way.
    if (!opener || !opener(path))
        throw ApiException(QStringLiteral("API_OPEN_FAILED"), QStringLiteral("No app opens this file"));
    co_return path;
}
} // namespace

const Provider<LocalFileOpener> &localFileOpenerProvider = localFileOpenerProviderInstance;

QCoro::Task<> openTaskFile(ViewContext context, ProviderContainer &container, ErrandFileRef file)
{
    // Both are read before the first wait, so the container is not needed once the download has
    // begun.
    std::shared_ptr<ErrandRepository> repository = container.read(errandRepositoryProvider);
    LocalFileOpener opener = container.read(localFileOpenerProvider);
    // The action returns nothing, so the path comes out through this shared string. It stays empty
    // if the action throws before a path is known, which is why `fetched` is tested first below.
    auto kept = std::make_shared<QString>();
    BusyAction action = [repository, opener, file, kept]() -> QCoro::Task<> {
        *kept = co_await fetchVerifyAndOpen(repository, opener, file);
    };
    const bool fetched = co_await runGuarded(context, std::move(action));
    // A received program never starts from a tap: the user is told and may show its folder.
    if (fetched && isExecutableFile(*kept))
        co_await openReceivedFile(std::move(context), opener, *kept);
}

// ---- the rows ---------------------------------------------------------------------------

TaskFilesModel::TaskFilesModel(QObject *parent) : QAbstractListModel(parent) {}

int TaskFilesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant TaskFilesModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows outside the list before m_files is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ErrandFileRef &f = m_files[size_t(index.row())];
    switch (role) {
    case FileIdRole:
        // Cast to qint64 so that the variant holds a type QML can read.
        return qint64(f.id);
    case Qt::DisplayRole:
    case NameRole:
        return f.name;
    case SizeTextRole:
        return formatByteSize(f.size);
    case IsImageRole:
        // Exact: "Image" is a file.
        return f.kind == QLatin1String("image");
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskFilesModel::roleNames() const
{
    return {{FileIdRole, "fileId"}, {NameRole, "name"}, {SizeTextRole, "sizeText"}, {IsImageRole, "isImage"}};
}

void TaskFilesModel::setFiles(std::vector<ErrandFileRef> files)
{
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    // Sent after the reset has ended, so a handler that reads the count sees the new rows.
    emit countChanged();
}

// Each map goes through JSON text, so maps from QML are read by the same ErrandFileRef::fromJson
// as other JSON. The list is replaced only after all maps have been read; if one throws, the old
// rows stay.
void TaskFilesModel::setFileMaps(const QVariantList &maps)
{
    std::vector<ErrandFileRef> files;
    for (const QVariant &m : maps) {
        const QByteArray text = QJsonDocument::fromVariant(m).toJson(QJsonDocument::Compact);
        files.push_back(ErrandFileRef::fromJson(parseJson(text)));
    }
    setFiles(std::move(files));
}

// Writes the rows as plain maps, which lets QML carry the list to another page.
QVariantList TaskFilesModel::fileMaps() const
{
    QVariantList out;
    for (const ErrandFileRef &f : m_files)
        out.push_back(QVariantMap{{QStringLiteral("id"), qint64(f.id)},
                                  {QStringLiteral("stage"), f.stage},
                                  {QStringLiteral("kind"), f.kind},
                                  {QStringLiteral("name"), f.name},
                                  {QStringLiteral("size"), qint64(f.size)}});
    return out;
}

void TaskFilesModel::open(int row)
{
    // QML may pass a row that is gone since the list changed, so it is ignored rather than
    // indexed. The file is handed on by value, and replacing the list later does not disturb an
    // opening under way.
    if (row < 0 || row >= int(m_files.size()))
        return;
    ProviderContainer *container = ProviderContainer::current();
    if (!container)
        return;
    (void)openTaskFile(ViewContext::of(*container, this), *container, m_files[size_t(row)]);
}

} // namespace velmora
