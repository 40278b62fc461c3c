/*
 * Moves a chat history between databases as a file of JSON lines: a header, entries,
 * conversations, values, then attachments in base64 chunks, and a closing end record. exportFile
 * writes these records and seals them with a password. importFile opens such a file into a staging
 * folder, and mergeDatabase writes the records there straight from another database; both then go
 * through applyRecords. That step checks the whole stream before the database is changed, so
 * writer and reader must agree on record order and limits.
 */
#include "data/chat_transfer.h"

#include "core/json/json.h"
#include "data/chat_transfer_file.h"
#include "data/format_failure.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_import.h"
#include "data/local/chat_database_sql.h"
#include "data/local/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <vector>

namespace velmora {

namespace {

constexpr int kPageSize = 500;
// Bytes read per chunk. In base64, 65536 bytes become 21846 groups of 4, or 87384 characters,
// which fits under kMaxChunkText. Raising this value means raising that one too.
constexpr int kChunkSize = 65536;
constexpr int kMaxChunkText = 90000;
// Limits on what an import accepts. Conversations and values are held in memory until the import,
// so their counts are bounded separately.
constexpr int kMaxLines = 2000000;
constexpr int kMaxConversations = 100000;
constexpr int kMaxValues = 200000;

// Writes one compact JSON object per line. The reader splits at newlines, so a record must not
// contain a raw one; inside JSON strings they are escaped.
class RecordWriter {
public:
    RecordWriter(const QString &path, const TransferFiles &files) : m_out(path, files) {}
    void record(const Json &object)
    {
        std::string line = compactJson(object);
        line.push_back('\n');
        m_out.write(line.data(), static_cast<qint64>(line.size()));
    }
    void flush() { m_out.flush(); }
    void close() { m_out.close(); }

private:
    TransferOutput m_out;
};

// The trailing slash makes a later startsWith compare whole folder names: "/a/me/" does not match
// "/a/me2/x". A folder that does not exist gives an empty string, and then no attachment is
// exported.
QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

struct EntriesPage {
    std::vector<EntryRow> rows;
};

} // namespace

// Without files the standard file access is used. A files object passed in is not copied and has
// to outlive this one.
ChatTransfer::ChatTransfer(ChatDatabase &database, QString folder, QString scope, const TransferFiles *files)
    : m_database(database), m_folder(std::move(folder)), m_scope(std::move(scope)),
      m_files(files ? files : &TransferFiles::standard())
{
}

QByteArray ChatTransfer::magic()
{
    return QByteArray(transfer_file::kMagic, transfer_file::kMagicSize);
}

// Names an attachment by the SHA-256 of its path, not of its contents, so one path always gets one
// name and the source path does not appear in it. "/x/Photo.JPG" becomes 64 hex digits plus
// ".jpg"; an ending like ".my-ext" is dropped. The result must satisfy isTransferName, or the
// import refuses it.
QString transferNameFor(const QString &realPath)
{
    QString name =
        QString::fromLatin1(QCryptographicHash::hash(realPath.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString suffix = QFileInfo(realPath).fileName();
    const qsizetype dot = suffix.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        static const QRegularExpression extension(
            QRegularExpression::anchoredPattern(QStringLiteral("^\\.[a-z0-9]{1,10}$")));
        const QString ext = suffix.mid(dot).toLower();
        if (extension.match(ext).hasMatch())
            name += ext;
    }
    return name;
}

bool isTransferName(const QString &name)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^[0-9a-f]{64}(\\.[a-z0-9]{1,10})?$")));
    return pattern.match(name).hasMatch();
}

// Writes the complete record stream to file. Entries come first and collect the attachments they
// use; the files' bytes follow after the database has been read, so a row names its file before
// that file appears.
QCoro::Task<> ChatTransfer::writeRecords(QString file)
{
    RecordWriter out(file, *m_files);
    out.record(Json{{"type", "header"}, {"scope", m_scope.toStdString()}, {"version", 1}});

    const QString account = canonicalFolder(m_folder);
    std::vector<std::pair<QString, QString>> files; // transfer name, real path, in order met
    QSet<QString> named;
    QString last;
    // Each page starts after the last key of the previous one and runs as its own database step.
    // Paging by key instead of by offset means that rows added or removed in between do not shift
    // the next page.
    for (;;) {
        auto readPage = [last](ChatTransaction &t) {
            EntriesPage page;
            auto q = t.sql().query(std::string("SELECT ") + kEntryColumns +
                                   " FROM entries WHERE entry_key > ? ORDER BY entry_key LIMIT ?");
            q.bind({SqlValue(last), SqlValue(std::int64_t(kPageSize))});
            while (q.next())
                page.rows.push_back(readEntryRow(q));
            return page;
        };
        const EntriesPage page = co_await m_database.run(std::move(readPage));
        if (page.rows.empty())
            break;
        for (const EntryRow &stored : page.rows) {
            if (stored.delivery)
                continue; // lines still sending or failed do not travel
            Json row = stored.toJson();
            // The path on this device means nothing to the receiver. It is cleared first and
            // replaced by a transfer name only if the file really travels.
            row["localPath"] = nullptr;
            if (stored.localPath && !stored.recalledAt && !account.isEmpty()) {
                const QFileInfo info(*stored.localPath);
                // The canonical path resolves links, so a link inside the account folder that
                // points outside fails the prefix test and its target is not exported.
                const QString real = info.exists() && info.isFile() ? info.canonicalFilePath() : QString();
                if (!real.isEmpty() && real.startsWith(account)) {
                    const QString name = transferNameFor(real);
                    // Several rows may share a file. Its bytes are written once, and each of those
                    // rows carries the same name.
                    if (!named.contains(name)) {
                        named.insert(name);
                        files.emplace_back(name, real);
                    }
                    row["localPath"] = name.toStdString();
                }
            }
            out.record(Json{{"type", "entry"}, {"row", row}});
        }
        // Taken from the last row read even if that row was skipped; otherwise a page holding only
        // unsent lines would be read again without end.
        last = page.rows.back().entryKey;
        out.flush();
    }

    // Conversations and values are read in one transaction, so they match each other. Names that
    // transferValueTravels refuses stay behind.
    auto readRest = [](ChatTransaction &t) {
        std::pair<std::vector<ConversationRow>, std::vector<ValueRow>> rest;
        auto c = t.sql().query(std::string("SELECT ") + kConversationColumns +
                               " FROM conversations ORDER BY room_id");
        while (c.next())
            rest.first.push_back(readConversationRow(c));
        auto v = t.sql().query("SELECT name, value FROM key_values ORDER BY name");
        while (v.next()) {
            const QString name = v.text(0);
            if (transferValueTravels(name))
                rest.second.push_back(ValueRow{name, v.text(1)});
        }
        return rest;
    };
    const auto rest = co_await m_database.run(std::move(readRest));
    for (const ConversationRow &row : rest.first)
        out.record(Json{{"type", "conversation"}, {"row", row.toJson()}});
    for (const ValueRow &value : rest.second)
        out.record(Json{
            {"type", "value"}, {"name", value.name.toStdString()}, {"value", value.value.toStdString()}});

    QByteArray piece(kChunkSize, Qt::Uninitialized);
    // An attachment that vanished since its row was read fails the export, since the rows already
    // written refer to it.
    for (const auto &[name, path] : files) {
        const std::unique_ptr<QFileDevice> in = m_files->openRead(path);
        if (!in)
            throwFormatError("Transfer attachment unreadable");
        out.record(Json{{"type", "file"}, {"name", name.toStdString()}});
        for (;;) {
            // A read error fails the export; only the end of the file ends the file.
            const qint64 n = readChecked(*in, piece.data(), kChunkSize);
            if (n == 0)
                break;
            // fromRawData only borrows the buffer; toBase64 makes its own copy before the next
            // read overwrites it.
            out.record(Json{{"type", "chunk"}, {"data", QByteArray::fromRawData(piece.constData(), n)
                                                            .toBase64()
                                                            .toStdString()}});
            out.flush();
        }
        out.record(Json{{"type", "end_file"}});
    }
    // Marks the stream as complete. applyRecords refuses one without it, which is how a cut-off
    // file is noticed.
    out.record(Json{{"type", "end"}});
    out.close();
}

// Reads the records, unpacks attachments into the staging folder and then imports the rows,
// returning importTransfer's count. A malformed stream throws before the import begins; files
// already unpacked are left for inStaging to remove.
QCoro::Task<int> ChatTransfer::applyRecords(QString recordsFile, QString stagingFolder)
{
    const QDir staging(stagingFolder);
    std::vector<Json> conversations;
    std::vector<Json> values;
    QSet<QString> names;
    {
        TransferOutput entries(staging.filePath(QStringLiteral("entries")), *m_files);
        // Set between a "file" record and its "end_file", so it also tells whether chunks are
        // allowed.
        std::unique_ptr<TransferOutput> open;
        bool ended = false;
        int lineNumber = 0;
        TransferLineReader reader(recordsFile, *m_files);
        QString line;
        while (reader.next(line)) {
            ++lineNumber;
            if (ended)
                throwFormatError("Trailing transfer records");
            const Json record = parseJson(line);
            if (!record.is_object())
                throwFormatError("Invalid transfer record");
            const Json &typeValue = jsonField(record, "type");
            // A type that is not a string becomes empty and is refused below like an unknown one.
            const std::string type = typeValue.is_string() ? typeValue.get<std::string>() : std::string();
            if (lineNumber == 1) {
                // The first line must be a version 1 header with this account's scope, so another
                // account's history is stopped before any row is looked at.
                const Json &scope = jsonField(record, "scope");
                const Json &version = jsonField(record, "version");
                if (type != "header" || !scope.is_string() ||
                    QString::fromStdString(scope.get<std::string>()) != m_scope ||
                    !version.is_number_integer() || version.get<std::int64_t>() != 1)
                    throwFormatError("Account mismatch");
            } else if (open && type != "chunk" && type != "end_file") {
                throwFormatError("Unfinished attachment");
            } else if (type == "entry") {
                // Rows go to a file of their own, one per line, so a long history is not held in
                // memory.
                std::string row = compactJson(jsonField(record, "row"));
                row.push_back('\n');
                entries.write(row.data(), static_cast<qint64>(row.size()));
            } else if (type == "conversation") {
                const Json &row = jsonField(record, "row");
                if (!row.is_object())
                    throwFormatError("Invalid conversation");
                conversations.push_back(row);
            } else if (type == "value") {
                // The whole record is kept because name and value stand beside the type, not under
                // "row".
                values.push_back(record);
            } else if (type == "file") {
                const Json &nameValue = jsonField(record, "name");
                const QString name =
                    nameValue.is_string() ? QString::fromStdString(nameValue.get<std::string>()) : QString();
                // The pattern admits no separator and no "..", so the file stays in staging.
                if (!isTransferName(name) || names.contains(name))
                    throwFormatError("Invalid attachment");
                // Remembered so that a second file of the same name is refused instead of
                // overwriting the first, and later passed to the import as the set of unpacked
                // files.
                names.insert(name);
                open = std::make_unique<TransferOutput>(staging.filePath(name), *m_files);
            } else if (type == "chunk") {
                const Json &data = jsonField(record, "data");
                if (!open || !data.is_string() || data.get_ref<const std::string &>().size() > kMaxChunkText)
                    throwFormatError("Invalid attachment chunk");
                const auto &text = data.get_ref<const std::string &>();
                // By default Qt skips characters that are not base64. With this option they make
                // the decoding fail, so damaged data does not silently become a shorter file.
                auto decoded = QByteArray::fromBase64Encoding(
                    QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    throwFormatError("Invalid attachment chunk");
                open->write(decoded.decoded.constData(), decoded.decoded.size());
            } else if (type == "end_file") {
                if (!open)
                    throwFormatError("Unexpected file end");
                open->close();
                open.reset();
            } else if (type == "end") {
                ended = true;
            } else {
                throwFormatError("Unknown transfer record");
            }
            // Checked after each record, so reading stops at the first one over a limit; exactly
            // 100000 conversations still pass.
            if (lineNumber > kMaxLines || conversations.size() > std::size_t(kMaxConversations) ||
                values.size() > std::size_t(kMaxValues))
                throwFormatError("Transfer limit");
        }
        if (!ended || lineNumber < 2 || open)
            throwFormatError("Incomplete transfer");
        // Closed before importTransfer opens the same file for reading.
        entries.close();
    }
    const int count = co_await importTransfer(m_database, staging.filePath(QStringLiteral("entries")),
                                              std::move(conversations), std::move(values),
                                              staging.absolutePath(), names, m_files);
    // Files that no imported row points to (skipped rows, recalls) do not stay.
    const QString folder = staging.absolutePath();
    // Asks only after the import, when the database knows which staged paths its rows use.
    // Earlier, all of them would look unused.
    auto unused = [folder, names](ChatTransaction &t) {
        QStringList out;
        for (const QString &name : names)
            if (!t.isPathInUse(QDir(folder).filePath(name)))
                out.append(name);
        return out;
    };
    const QStringList unreferenced = co_await m_database.run(std::move(unused));
    for (const QString &name : unreferenced)
        QFile::remove(staging.filePath(name));
    co_return count;
}

// Runs step in a new folder below "migrated" and returns its result. On success the folder stays,
// because imported rows point to the attachments in it; on failure it is removed and the step's
// exception is passed on.
QCoro::Task<int> ChatTransfer::inStaging(StagedStep step)
{
    const QString migrated = QDir(m_folder).filePath(QStringLiteral("migrated"));
    if (!makePrivateFolder(migrated))
        throwFormatError("Transfer staging not writable");
    QTemporaryDir folder(QDir(migrated).filePath(QStringLiteral("transfer-XXXXXX")));
    if (!folder.isValid())
        throwFormatError("Transfer staging not writable");
    // With automatic removal left on, the attachments would disappear when this object is
    // destroyed at the end of the call.
    folder.setAutoRemove(false);
    const QString path = folder.path();
    std::exception_ptr error;
    int result = 0;
    try {
        result = co_await step(QDir(path).filePath(QStringLiteral("records")), path);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Deletes recursively only if the resolved path still lies below "migrated", so a replaced
        // or linked folder cannot lead the removal elsewhere.
        const QString root = QFileInfo(migrated).canonicalFilePath() + QLatin1Char('/');
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && canonical.startsWith(root))
            QDir(canonical).removeRecursively();
        std::rethrow_exception(error);
    }
    // Only the working files go; the attachments beside them are now in use.
    QFile::remove(QDir(path).filePath(QStringLiteral("records")));
    QFile::remove(QDir(path).filePath(QStringLiteral("entries")));
    co_return result;
}

// Returns the path of the sealed file. The password's length is counted in code points, so an
// emoji counts as one and not as two UTF-16 units.
QCoro::Task<QString> ChatTransfer::exportFile(QString password)
{
    if (codePointCount(password) < transfer_file::kMinPasswordLength)
        throwFormatError("Password too short");
    const QDir transfers(QDir(m_folder).filePath(QStringLiteral("transfers")));
    if (!makePrivateFolder(transfers.path()))
        throwFormatError("Transfer file not writable");
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Microseconds since the epoch tie the working file and the result together and keep exports
    // made at different times apart.
    const QString stamp = QString::number(micros);
    const QString records = transfers.filePath(stamp + QStringLiteral(".records"));
    const QString output = transfers.filePath(QStringLiteral("velmora-") + stamp + QStringLiteral(".qxchat"));
    std::exception_ptr error;
    try {
        co_await writeRecords(records);
        co_await sealTransferFile(records, output, password);
    } catch (...) {
        error = std::current_exception();
    }
    // The records are plain JSON lines, so they are removed whether sealing succeeded or not, and
    // only then is a stored error thrown again.
    QFile::remove(records);
    if (error)
        std::rethrow_exception(error);
    co_return output;
}

QCoro::Task<int> ChatTransfer::importFile(QString file, QString password)
{
    // The lambda is no coroutine itself: it hands its captures to the static importStep, whose
    // by-value parameters live in the coroutine frame for as long as the task runs. This object is
    // passed by reference and must outlive the task.
    StagedStep step = [this, file, password](QString records, QString staging) -> QCoro::Task<int> {
        return importStep(*this, file, password, records, staging);
    };
    co_return co_await inStaging(std::move(step));
}

// Takes over another database's history without a sealed file or password. The other database must
// stay alive until the task ends; otherFolder decides which of its attachments may travel.
QCoro::Task<int> ChatTransfer::mergeDatabase(ChatDatabase &other, QString otherFolder)
{
    StagedStep step = [this, &other, otherFolder](QString records, QString staging) -> QCoro::Task<int> {
        return mergeStep(*this, other, otherFolder, records, staging);
    };
    co_return co_await inStaging(std::move(step));
}

QCoro::Task<int> ChatTransfer::importStep(ChatTransfer &self, QString file, QString password, QString records,
                                          QString staging)
{
    co_await openTransferFile(file, records, password);
    co_return co_await self.applyRecords(records, staging);
}

QCoro::Task<int> ChatTransfer::mergeStep(ChatTransfer &self, ChatDatabase &other, QString otherFolder,
                                         QString records, QString staging)
{
    // The source uses this account's scope, so the header it writes passes the check in
    // applyRecords.
    ChatTransfer source(other, otherFolder, self.m_scope, self.m_files);
    co_await source.writeRecords(records);
    co_return co_await self.applyRecords(records, staging);
}

} // namespace velmora
