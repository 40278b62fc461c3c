/*
 * Turns the paths of a drop into attachments on a worker thread: a plain file is checked and
 * passed on by path, a folder is packed into a ZIP and passed on as bytes. prepare() cleans the
 * list, then handles the items in turn, and a single bad item rejects the whole drop. For a
 * folder, FolderWalk first gathers and checks the entries, and writeZip() then packs that list
 * through an output that stops at a size cap. Failures inside are thrown as FileSystemFailure or
 * AttachmentRejected, and prepare() turns them into a DropRejected that names the item.
 */
#include "platform/dropped_files.h"

#include "core/async/thread_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <zip.h>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

// Reading the file system failed: the item is "unreadable".
struct FileSystemFailure {};

// A link counts as Other, as does a device or a socket, so both prepare() and the walk refuse it.
// Missing also stands for an entry whose details could not be read.
enum class EntryType { File, Folder, Other, Missing };

struct EntryStat {
    EntryType type = EntryType::Missing;
    qint64 size = 0;
    qint64 modified = 0; // Unix seconds
};

// What the path itself is; a link is not followed.
EntryStat statEntry(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const EntryType type = S_ISREG(st.st_mode)   ? EntryType::File
                           : S_ISDIR(st.st_mode) ? EntryType::Folder
                                                 : EntryType::Other;
    return {type, qint64(st.st_size), qint64(st.st_mtime)};
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        return {EntryType::Other, 0, 0};
    if (!info.exists())
        return {};
    const EntryType type = info.isDir() ? EntryType::Folder : info.isFile() ? EntryType::File : EntryType::Other;
    return {type, info.size(), info.lastModified().toSecsSinceEpoch()};
#endif
}

bool isReadable(const QString &path, bool folder)
{
#ifdef Q_OS_UNIX
    // Listing a folder takes the read permission and reaching what is in it takes the search
    // permission, so a folder needs both.
    return ::access(QFile::encodeName(path).constData(), folder ? R_OK | X_OK : R_OK) == 0;
#else
    Q_UNUSED(folder);
    return QFileInfo(path).isReadable();
#endif
}

// The names in a folder, links not followed; fails when the folder cannot be listed.
QStringList childNames(const QString &folder)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw FileSystemFailure{};
    // readdir() returns null at the end of the folder and on an error alike. Clearing errno
    // beforehand is what tells the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    // Taken before closedir(), which may set errno itself.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        throw FileSystemFailure{};
#else
    names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                   QDir::NoSort);
#endif
    return names;
}

// "." and ".." parts and doubled separators are gone.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(path);
}

bool samePath(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

bool isInside(const QString &path, const QString &folder)
{
    // The separator keeps "/a/foobar" from counting as inside "/a/foo". The root folder already
    // ends in one and gets no second.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
#ifdef Q_OS_WIN
    // The length test makes sure something follows the separator, so a path that is just the
    // prefix is not inside.
    return path.size() > prefix.size() && path.startsWith(prefix, Qt::CaseInsensitive);
#else
    return path.size() > prefix.size() && path.startsWith(prefix);
#endif
}

QString baseName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Other tools split a ZIP entry's name at "\" and stumble over control characters.
bool isSafeEntryPart(const QString &name)
{
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

struct ZipEntry {
    bool folder = false;
    QString name; // from the dropped folder's own name, parts joined with "/"
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
};

// The folder walk: depth, entry count, source bytes, links and special files, names.
class FolderWalk {
public:
    explicit FolderWalk(QString zipName) : m_zipName(std::move(zipName)) {}

    // `real` is where the entry must really be when no link or junction is on its way.
    void walk(const QString &path, int depth, const QString &entryName, const QString &real)
    {
        // The dropped folder has depth 0 and counts as an entry itself. The count is tested before
        // the new entry is added, so exactly kMaxEntries entries still pass.
        if (depth > DroppedFiles::kMaxDepth || int(m_entries.size()) >= DroppedFiles::kMaxEntries)
            fail(QStringLiteral("folderLimit"));
        const EntryStat stat = statEntry(path);
        if (stat.type == EntryType::Missing)
            throw FileSystemFailure{};
        if (stat.type == EntryType::Other)
            fail(QStringLiteral("folderLink"));
        // A link above the dropped folder does no harm, because `real` starts from the resolved
        // root: if /home/u leads to /mnt/u, the child "a" of /home/u/docs is expected at, and
        // resolves to, /mnt/u/docs/a. A link within the tree resolves elsewhere and is refused.
        if (QFileInfo(path).canonicalFilePath() != real)
            fail(QStringLiteral("folderLink"));
        if (!isSafeEntryPart(baseName(path)))
            fail(QStringLiteral("name"));
        const bool folder = stat.type == EntryType::Folder;
        if (!isReadable(path, folder))
            throw FileSystemFailure{};
        // A folder is recorded before its children, so it also precedes them in the archive. The
        // size and time noted here are the ones writeZip() uses later.
        m_entries.push_back({folder, entryName, path, stat.size, stat.modified});
        if (!folder) {
            // Folders add nothing to the total, and a total of exactly kMaxSourceBytes is allowed.
            m_total += stat.size;
            if (m_total > DroppedFiles::kMaxSourceBytes)
                fail(QStringLiteral("folderLimit"));
            return;
        }
        QStringList children;
        for (const QString &name : childNames(path))
            children.append(path + QLatin1Char('/') + name);
        // The file system lists names in no particular order. Sorting gives the same folder the
        // same entry order each time.
        std::sort(children.begin(), children.end());
        for (const QString &child : children) {
            const QString name = baseName(child);
            walk(child, depth + 1, entryName + QLatin1Char('/') + name, real + QLatin1Char('/') + name);
        }
    }

    const std::vector<ZipEntry> &entries() const { return m_entries; }

private:
    // The rejection carries the ZIP's name rather than that of the entry at fault.
    [[noreturn]] void fail(const QString &reason) const { throw DropRejected(m_zipName, reason); }

    QString m_zipName;
    std::vector<ZipEntry> m_entries;
    qint64 m_total = 0;
};

// The ZIP writer's output: a file that refuses every write that would take it past the cap.
struct CappedOutput {
    // The object lives on the stack of writeZip() and libzip holds only a pointer to it, so it
    // must stay in place until the archive is closed or discarded.
    QFile file;
    zip_error_t error;
    bool overCap = false;
};

zip_int64_t failWith(CappedOutput &out, int zipError, int systemError)
{
    zip_error_set(&out.error, zipError, systemError);
    return -1;
}

// libzip calls this for each operation on the output. A failure is stored in out.error and
// answered with -1; libzip then fetches the details through ZIP_SOURCE_ERROR.
zip_int64_t cappedOutput(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t command)
{
    CappedOutput &out = *static_cast<CappedOutput *>(userdata);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
        // Nothing is there before the first write: the archive is a new one.
        return failWith(out, ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_BEGIN_WRITE:
        if (!out.file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failWith(out, ZIP_ER_OPEN, EACCES);
        return 0;
    case ZIP_SOURCE_WRITE: {
        // The cap applies to where the write would end, not to the sum of bytes written, because
        // libzip seeks back to fill in headers and those bytes must not count twice. The flag lets
        // writeZip() tell this refusal from a disk error.
        if (out.file.pos() + qint64(len) > DroppedFiles::kMaxZipBytes) {
            out.overCap = true;
            return failWith(out, ZIP_ER_WRITE, EFBIG);
        }
        const qint64 written = out.file.write(static_cast<const char *>(data), qint64(len));
        return written == qint64(len) ? written : failWith(out, ZIP_ER_WRITE, EIO);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &out.error);
        if (!args)
            return -1;
        // With a file of 1000 bytes, SEEK_END and an offset of -22 lead to 978. An unknown origin
        // gives -1, which is tested separately because a positive offset could hide it in the sum.
        const qint64 base = args->whence == SEEK_SET   ? 0
                            : args->whence == SEEK_CUR ? out.file.pos()
                            : args->whence == SEEK_END ? out.file.size()
                                                       : -1;
        const qint64 target = base + args->offset;
        if (base < 0 || target < 0 || !out.file.seek(target))
            return failWith(out, ZIP_ER_SEEK, EINVAL);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return out.file.pos();
    case ZIP_SOURCE_COMMIT_WRITE: {
        // QFile buffers its writes, so a full disk may show up only now. The result is taken
        // before close(), which returns nothing.
        const bool flushed = out.file.flush();
        out.file.close();
        return flushed ? 0 : failWith(out, ZIP_ER_WRITE, EIO);
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        // The file is closed before its removal so that no half-written archive stays behind.
        out.file.close();
        out.file.remove();
        return 0;
    case ZIP_SOURCE_CLOSE:
    // There is nothing to release, since the state belongs to writeZip() and not to libzip.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&out.error, data, len);
    default:
        // Never read back: the archive is only written.
        return failWith(out, ZIP_ER_OPNOTSUPP, 0);
    }
}

// The file type bits of a Unix mode, in octal. They are unsigned because the mode is shifted into
// the upper 16 bits of the attributes: 0100644 becomes 0x81A40000, which a signed 32-bit integer
// cannot hold.
constexpr zip_uint32_t kRegularFile = 0100000;
constexpr zip_uint32_t kDirectory = 0040000;

zip_source_t *fileSource(const ZipEntry &entry, zip_error_t *error)
{
#ifdef Q_OS_WIN
    return zip_source_win32w_create(reinterpret_cast<const wchar_t *>(entry.path.utf16()), 0, entry.size, error);
#else
    return zip_source_file_create(QFile::encodeName(entry.path).constData(), 0, entry.size, error);
#endif
}

// Writes the entries to `zipPath`; fails with "tooLarge" once the archive would pass the cap.
void writeZip(const QString &zipPath, const std::vector<ZipEntry> &entries)
{
    CappedOutput out;
    out.file.setFileName(zipPath);
    zip_error_init(&out.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *output = zip_source_function_create(&cappedOutput, &out, &error);
    if (!output) {
        zip_error_fini(&error);
        zip_error_fini(&out.error);
        throw FileSystemFailure{};
    }
    zip_t *archive = zip_open_from_source(output, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        // The archive takes over the source only when opening succeeds, so here it still has to be
        // freed. The same rule holds for a file's content when zip_file_add() fails below.
        zip_source_free(output);
        zip_error_fini(&error);
        zip_error_fini(&out.error);
        throw FileSystemFailure{};
    }
    bool added = true;
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.folder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else if (zip_source_t *content = fileSource(entry, &error)) {
            index = zip_file_add(archive, name.constData(), content, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(content);
            else
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
        }
        // A folder's entries must be openable once unpacked, so folders keep their search bit.
        const zip_uint32_t mode = entry.folder ? kDirectory | 0755 : kRegularFile | 0644;
        // The index is tested first because it is still -1 when the source or the entry could not
        // be made, and the calls after it need a real one.
        if (index < 0 ||
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
            zip_file_set_mtime(archive, zip_uint64_t(index), time_t(entry.modified), 0) != 0) {
            added = false;
            break;
        }
    }
    // Adding entries merely queues them. The files are read, compressed and written during
    // zip_close(), so this is where the cap takes effect.
    const bool written = added && zip_close(archive) == 0;
    const bool overCap = out.overCap;
    // A failed zip_close() leaves the archive open, and so does a skipped one. Discarding frees it
    // along with its sources, which must happen before out.error is released.
    if (!written)
        zip_discard(archive);
    zip_error_fini(&error);
    zip_error_fini(&out.error);
    // Tested before the general failure, since going over the cap also makes the close fail and
    // would otherwise be reported as "unreadable".
    if (overCap)
        throw AttachmentRejected(QStringLiteral("tooLarge"));
    if (!written)
        throw FileSystemFailure{};
}

DroppedFile plainFile(const QString &path, const EntryStat &stat)
{
    const QString name = baseName(path);
    validateAttachment(name, stat.size, QStringLiteral("file"));
    // Opened merely to prove that it can be read. The content is not loaded; the result carries
    // the path instead.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure{};
    file.close();
    return {name, stat.size, path, std::nullopt};
}

} // namespace

QString DroppedFiles::temporaryPrefix()
{
    return QStringLiteral("velmora-drop-");
}

QCoro::Task<QList<DroppedFile>> DroppedFiles::collect(QStringList paths, int limit)
{
    // The worker gets its own list of paths, so nothing it reads depends on the caller's copy.
    auto work = [paths = std::move(paths), limit] { return prepare(paths, limit); };
    co_return co_await runOnThreadPool(std::move(work));
}

QList<DroppedFile> DroppedFiles::prepare(const QStringList &paths, int limit)
{
    struct Item {
        QString path;
        EntryStat stat;
    };
    std::vector<Item> items;
    for (const QString &dropped : paths) {
        // A drop names items by absolute paths; anything else (a web address) is no local item,
        // and is never read relative to the app's own working folder.
        if (!QDir::isAbsolutePath(dropped))
            throw DropRejected(baseName(dropped), QStringLiteral("unreadable"));
        const QString path = cleanAbsolute(dropped);
        // Paths are compared after cleaning, so "/a/./b" and "/a//b" count once, and a repeated
        // item does not use up the limit.
        if (std::any_of(items.cbegin(), items.cend(), [&](const Item &item) { return samePath(item.path, path); }))
            continue;
        const EntryStat stat = statEntry(path);
        if (stat.type != EntryType::File && stat.type != EntryType::Folder)
            throw DropRejected(baseName(path), QStringLiteral("unreadable"));
        items.push_back({path, stat});
    }
    // What lies in a dropped folder is packed with it.
    std::vector<Item> kept;
    for (const Item &item : items) {
        // With "/a" and "/a/b.txt" both dropped, only "/a" is kept. A folder does not count as
        // inside itself, so it cannot drop itself from the list.
        const bool packed = std::any_of(items.cbegin(), items.cend(), [&](const Item &folder) {
            return folder.stat.type == EntryType::Folder && isInside(item.path, folder.path);
        });
        if (!packed)
            kept.push_back(item);
    }
    // The limit applies to what is left after merging, and is checked before a file is opened or a
    // folder packed.
    if (qsizetype(kept.size()) > limit)
        throw DropRejected(QString(), QStringLiteral("count"));
    QList<DroppedFile> files;
    for (const Item &item : kept) {
        try {
            files.append(item.stat.type == EntryType::Folder ? zipFolder(item.path) : plainFile(item.path, item.stat));
        } catch (const DropRejected &) {
            // Already in its final form, so it passes unchanged; the handlers below add the item's
            // name to the other two kinds.
            throw;
        } catch (const AttachmentRejected &rejected) {
            throw DropRejected(baseName(item.path), rejected.reason());
        } catch (const FileSystemFailure &) {
            throw DropRejected(baseName(item.path), QStringLiteral("unreadable"));
        }
    }
    return files;
}

DroppedFile DroppedFiles::zipFolder(const QString &folderPath)
{
    const QString folder = cleanAbsolute(folderPath);
    const QString zipName = safeFileName(baseName(folder) + QStringLiteral(".zip"));
    // Resolves links in the path and comes back empty when the folder no longer exists.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        throw FileSystemFailure{};
    // The walk comes first: a folder it refuses never makes a temporary folder.
    FolderWalk walk(zipName);
    walk.walk(folder, 0, baseName(folder), root);

    // The folder and the archive in it are deleted when this object goes out of scope, also when
    // something below throws.
    QTemporaryDir temporary(QDir::tempPath() + QLatin1Char('/') + temporaryPrefix() + QStringLiteral("XXXXXX"));
    if (!temporary.isValid())
        throw FileSystemFailure{};
    const QString zipPath = temporary.filePath(QStringLiteral("folder.zip"));
    writeZip(zipPath, walk.entries());
    QFile zip(zipPath);
    if (!zip.open(QIODevice::ReadOnly))
        throw FileSystemFailure{};
    // The bytes have to be in memory before the temporary folder disappears, which is why the
    // result has an empty path and holds the content itself.
    const QByteArray bytes = zip.readAll();
    zip.close();
    // The finished ZIP must pass the same check as a plain file, under the name and size it will
    // be sent with.
    validateAttachment(zipName, bytes.size(), QStringLiteral("file"));
    return {zipName, bytes.size(), QString(), bytes};
}

} // namespace velmora
