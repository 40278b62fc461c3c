/*
 * Tests moving chat history between stores: the sealed transfer file, the plaintext records inside
 * it, the merge into an existing store, and the migration of a legacy account folder. Most tests
 * fill a source Account, run one operation, then read the target's tables and folders directly. An
 * export writes records and seals them under a password; an import stages the content in a folder
 * under "migrated", merges the rows and keeps just the files that rows point to. Lower steps such
 * as applyRecords and importTransfer are also called on hand-written files, so each refusal can be
 * provoked alone. Failure cases check that neither rows nor files are left behind.
 */
#include "core/api/format_exception.h"
#include "data/chat_transfer.h"
#include "data/legacy_migration.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_import.h"
#include "data/local/chat_database_sql.h"
#include "faulty_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kPassword = QStringLiteral("a strong password");
// Names the account a transfer belongs to. An import compares it with the scope in the header, so
// kHeader has to spell out the same text.
const QString kScope = QStringLiteral("service.test_42");

// Builds a row that has been read and has no attachment, recall or delivery state; tests then set
// just the field they are about. The id must be a decimal number, since it also becomes the
// message id and the sort id.
EntryRow message(const QString &id, std::int64_t room, std::int64_t ts, const QString &body)
{
    EntryRow row;
    row.entryKey = QStringLiteral("message:") + id;
    row.roomId = room;
    row.messageId = id.toLongLong();
    row.clientMessageId = QString(32, QLatin1Char('a'));
    row.userId = 7;
    row.senderName = QStringLiteral("小林");
    row.kind = QStringLiteral("text");
    row.body = body;
    row.timestamp = ts;
    row.sortId = id.toLongLong();
    row.unread = false;
    return row;
}

// Creates missing parent folders first, so callers can name nested paths at once. It has to return
// void because QVERIFY leaves the function with a plain return when the check fails.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that can't be opened reads as empty bytes, so comparing with known content also proves
// that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Runs the task and turns its outcome into text, so a data row can hold success and failure in one
// column. Success is "<no error>", whatever number the task returned.
QString errorOf(QCoro::Task<int> task)
{
    try {
        runTask(std::move(task), 60000);
    } catch (const FormatException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

QString exportError(ChatTransfer &transfer)
{
    // exportFile yields a path while errorOf takes a task of int, so this coroutine adapts one to
    // the other. It has no captures and gets the transfer as a parameter: parameters live in the
    // coroutine's frame, whereas captures would die with the temporary lambda.
    return errorOf([](ChatTransfer &t) -> QCoro::Task<int> {
        co_await t.exportFile(kPassword);
        co_return 0;
    }(transfer));
}

// The permission bits of a file or folder.
int modeOf(const QString &path)
{
    struct stat st {};
    // The mask drops the file type bits and leaves a value such as 0600. A missing path gives -1,
    // which equals no mode, so a mode check fails for a file that isn't there.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void putConversation(ChatDatabase &db, ConversationRow row)
{
    // The row is captured by value, so the job owns its copy for as long as the transaction needs
    // it.
    auto job = [row](ChatTransaction &t) { t.sql().insert("conversations", row.toColumns(), "room_id"); };
    runTask(db.transaction(std::move(job)));
}

std::vector<ConversationRow> conversations(ChatDatabase &db)
{
    auto job = [](ChatTransaction &t) {
        std::vector<ConversationRow> rows;
        // The column list and readConversationRow belong together: the reader depends on the
        // columns that this constant selects.
        auto q = t.sql().query(std::string("SELECT ") + kConversationColumns +
                               " FROM conversations ORDER BY room_id");
        while (q.next())
            rows.push_back(readConversationRow(q));
        return rows;
    };
    return runTask(db.run(std::move(job)));
}

std::vector<EntryRow> entries(ChatDatabase &db)
{
    auto job = [](ChatTransaction &t) {
        std::vector<EntryRow> rows;
        // Tests index the result by position, so the order has to be fixed. It is text order:
        // "message:10" would come before "message:2", which is why the ids in this file stay at
        // one digit.
        auto q = t.sql().query(std::string("SELECT ") + kEntryColumns + " FROM entries ORDER BY entry_key");
        while (q.next())
            rows.push_back(readEntryRow(q));
        return rows;
    };
    return runTask(db.run(std::move(job)));
}

// An account folder with its store.
struct Account {
    // Declared before db so that it is destroyed after it. Members go in reverse order, and the
    // folder must outlive the store whose files it holds.
    QTemporaryDir root;
    QString folder;
    std::unique_ptr<ChatDatabase> db;
    Account()
    {
        folder = root.filePath(QStringLiteral("acc"));
        QDir().mkpath(folder);
        db = std::make_unique<ChatDatabase>(QDir(folder).filePath(QStringLiteral("chat.sqlite")));
        // Waits until the store is open, so tests can look at its files and rows straight away.
        runTask(db->ready());
    }
    // The folder goes only after the store has closed its files.
    ~Account() { runTask(db->closed()); }
    ChatTransfer transfer() { return ChatTransfer(*db, folder, kScope); }
    QStringList migratedFolders() const
    {
        // Each import that keeps files leaves one folder here. If "migrated" was never created the
        // list is empty, so an empty list covers both no import and one that was cleaned up.
        return QDir(QDir(folder).filePath(QStringLiteral("migrated")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// A records text from a list of JSON lines.
QByteArray records(std::initializer_list<const char *> lines)
{
    // Every line gets its line feed, the last one included. The case of a missing line feed
    // therefore has to build its bytes by hand.
    QByteArray out;
    for (const char *line : lines)
        out += QByteArray(line) + '\n';
    return out;
}

// The valid first record: the scope equals kScope and the version is 1. Cases that expect a later
// error start with it to get past the account check.
const char *kHeader = "{\"type\":\"header\",\"scope\":\"service.test_42\",\"version\":1}";
// A well-formed transfer name: 64 lower-case hex digits and an extension. The grammar cases below
// show that 63 digits, or upper-case ones, are refused.
const QString kName = QString(64, QLatin1Char('a')) + QStringLiteral(".jpg");

} // namespace

// Works on real stores in temporary folders, so permissions, leftover files and closed databases
// are checked as they are on disk.
class TestChatTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportThenImportOnAnotherInstallation()
    {
        Account source;
        // The upper-case extension is deliberate: the file must arrive under a transfer name that
        // ends in ".jpg".
        const QString picture = QDir(source.folder).filePath(QStringLiteral("received/photo.JPG"));
        writeFile(picture, QByteArray(100000, 'p'));
        QTemporaryDir outside;
        writeFile(outside.filePath("elsewhere.png"), "x");

        EntryRow withFile = message("1", 5, 100, QStringLiteral("看这张"));
        withFile.localPath = picture;
        // Shares its picture with the first row. The file must travel once, and both imported rows
        // must point to the same copy.
        EntryRow sameFile = message("2", 5, 101, QStringLiteral("again"));
        sameFile.localPath = picture;
        EntryRow outsideFile = message("3", 5, 102, QStringLiteral("outside"));
        outsideFile.localPath = outside.filePath("elsewhere.png");
        // Recalled, yet still with a local path. The row travels so that the recall is known on
        // the other side, but its attachment path must not.
        EntryRow recalled = message("4", 6, 103, QString());
        recalled.recalledAt = 200;
        recalled.localPath = picture;
        // Still on its way out, with a "pending:" key and a delivery state. It must stay behind,
        // so five stored rows give four imported ones.
        EntryRow sending = message("5", 6, 104, QStringLiteral("still sending"));
        sending.entryKey = QStringLiteral("pending:") + QString(32, QLatin1Char('b'));
        sending.delivery = QStringLiteral("sending");
        for (const EntryRow &row : {withFile, sameFile, outsideFile, recalled, sending})
            runTask(source.db->upsertEntryRow(row));
        ConversationRow conversation;
        conversation.roomId = 5;
        conversation.draft = QStringLiteral("草稿");
        conversation.clearedAt = 50;
        putConversation(*source.db, conversation);
        // Three names to tell apart: the voice and trust values must arrive, while the theme
        // setting must stay on the old installation.
        runTask(source.db->putValue(QStringLiteral("voice.rate"), QStringLiteral("1.5")));
        runTask(source.db->putValue(QStringLiteral("e2ee.trust.9"), QStringLiteral("{}")));
        runTask(source.db->putValue(QStringLiteral("settings.theme"), QStringLiteral("dark")));

        auto transfer = source.transfer();
        const QString file = runTask(transfer.exportFile(kPassword), 60000);
        QVERIFY(file.endsWith(QStringLiteral(".qxchat")));
        QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("velmora-")));
        // Only the sealed file is left in "transfers".
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files).size(), 1);

        Account target;
        auto incoming = target.transfer();
        // The result counts the entries that were added: four here, and zero when the same file is
        // imported again at the end.
        QCOMPARE(runTask(incoming.importFile(file, kPassword), 60000), 4);
        const auto staged = target.migratedFolders();
        QCOMPARE(staged.size(), 1);
        QVERIFY(staged.first().startsWith(QStringLiteral("transfer-")));
        const QDir stagingDir(QDir(target.folder).filePath(QStringLiteral("migrated/") + staged.first()));
        // One file travelled, once, under its transfer name; records and entries are gone.
        const QStringList files = stagingDir.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(isTransferName(files.first()));
        QVERIFY(files.first().endsWith(QStringLiteral(".jpg")));
        QCOMPARE(readAll(stagingDir.filePath(files.first())), QByteArray(100000, 'p'));

        // Sorted by key, rows 0 to 3 are messages 1 to 4, so the checks below follow the order in
        // which the source rows were built.
        const auto rows = entries(*target.db);
        QCOMPARE(rows.size(), std::size_t(4));
        QCOMPARE(rows[0].localPath, std::optional<QString>(stagingDir.filePath(files.first())));
        QCOMPARE(rows[1].localPath, rows[0].localPath);
        QCOMPARE(rows[2].localPath, std::nullopt); // outside the account folder
        QCOMPARE(rows[3].localPath, std::nullopt); // recalled
        QCOMPARE(rows[0].body, QStringLiteral("看这张"));

        const auto convs = conversations(*target.db);
        QVERIFY(!convs.empty());
        const auto room5 =
            std::find_if(convs.begin(), convs.end(), [](const auto &c) { return c.roomId == 5; });
        QVERIFY(room5 != convs.end());
        QCOMPARE(room5->draft, QStringLiteral("草稿"));
        QCOMPARE(room5->clearedAt, 50);
        QCOMPARE(runTask(target.db->readValue(QStringLiteral("voice.rate"))), std::optional<QString>("1.5"));
        QCOMPARE(runTask(target.db->readValue(QStringLiteral("e2ee.trust.9"))), std::optional<QString>("{}"));
        QCOMPARE(runTask(target.db->readValue(QStringLiteral("settings.theme"))), std::nullopt);

        // A second import of the same file adds nothing.
        QCOMPARE(runTask(incoming.importFile(file, kPassword), 60000), 0);
    }

    void failedImportsLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << "password"
                                        << "Transfer decryption failed";
        QTest::newRow("another account") << "scope"
                                         << "Account mismatch";
    }
    void failedImportsLeaveNothingBehind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Account source;
        runTask(source.db->upsertEntryRow(message("1", 5, 100, "hi")));
        // For the scope case the file is sealed with the right password but for "other_1", so
        // decryption succeeds and the account check has to stop the import.
        ChatTransfer exporter(*source.db, source.folder,
                              kind == "scope" ? QStringLiteral("other_1") : kScope);
        const QString file = runTask(exporter.exportFile(kPassword), 60000);
        Account target;
        // A row the target already owns. After the failed import it must be the only one, which
        // shows that nothing was merged and nothing was lost.
        runTask(target.db->upsertEntryRow(message("9", 5, 90, "mine")));
        auto transfer = target.transfer();
        QCOMPARE(errorOf(transfer.importFile(file, kind == "password" ? QStringLiteral("not the password")
                                                                      : kPassword)),
                 expected);
        QVERIFY(target.migratedFolders().isEmpty());
        QCOMPARE(entries(*target.db).size(), std::size_t(1));
    }

    void passwordLength()
    {
        Account source;
        auto transfer = source.transfer();
        // This lambda does capture, which is fine here: the closure lives until the end of the
        // whole expression, and errorOf has finished the coroutine by then.
        QCOMPARE(errorOf([&]() -> QCoro::Task<int> {
                     co_await transfer.exportFile(QStringLiteral("eleven char"));
                     co_return 0;
                 }()),
                 QStringLiteral("Password too short"));
        // The length is checked before anything is written, so not even the "transfers" folder
        // exists after the refusal.
        QVERIFY(!QFileInfo::exists(QDir(source.folder).filePath(QStringLiteral("transfers"))));
        // Twelve code points of Chinese are enough, and an empty store still exports.
        const QString file = runTask(transfer.exportFile(QStringLiteral("一二三四五六七八九十百千")), 60000);
        Account target;
        auto incoming = target.transfer();
        // Zero is a success here: the file of an empty store opens and holds no entries.
        QCOMPARE(runTask(incoming.importFile(file, QStringLiteral("一二三四五六七八九十百千")), 60000), 0);
    }

    void recordGrammar_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        // Opens an attachment that only an "end_file" record closes. Until then the cases below
        // allow chunks, but neither a conversation nor the end of the transfer.
        const QByteArray file = QByteArray("{\"type\":\"file\",\"name\":\"") + kName.toLatin1() + "\"}";
        QTest::newRow("minimal") << records({kHeader, "{\"type\":\"end\"}"}) << "<no error>";
        // An "end" in first place is reported as an account mismatch, not as a misplaced record,
        // because the first line is checked as a header before its type is looked at.
        QTest::newRow("first line not a header")
            << records({"{\"type\":\"end\"}", "{\"type\":\"end\"}"}) << "Account mismatch";
        QTest::newRow("wrong version")
            << records({"{\"type\":\"header\",\"scope\":\"service.test_42\",\"version\":2}",
                        "{\"type\":\"end\"}"})
            << "Account mismatch";
        QTest::newRow("after end") << records({kHeader, "{\"type\":\"end\"}", "{\"type\":\"end\"}"})
                                   << "Trailing transfer records";
        QTest::newRow("second header")
            << records({kHeader, kHeader, "{\"type\":\"end\"}"}) << "Unknown transfer record";
        QTest::newRow("unknown type")
            << records({kHeader, "{\"type\":\"blob\"}", "{\"type\":\"end\"}"}) << "Unknown transfer record";
        // The value record itself is acceptable. What fails is the missing "end", the mark that
        // tells a complete transfer from one cut off at a line boundary.
        QTest::newRow("no end") << records({kHeader,
                                            "{\"type\":\"value\",\"name\":\"voice.rate\",\"value\":\"1\"}"})
                                << "Incomplete transfer";
        QTest::newRow("header only") << records({kHeader}) << "Incomplete transfer";
        QTest::newRow("conversation inside file")
            << records({kHeader, file.constData(), "{\"type\":\"conversation\",\"row\":{}}",
                        "{\"type\":\"end\"}"})
            << "Unfinished attachment";
        QTest::newRow("file left open")
            << records({kHeader, file.constData(), "{\"type\":\"end\"}"}) << "Unfinished attachment";
        // The text joined here is a temporary that lives until the end of the statement. That is
        // long enough, because records() copies the bytes before it returns.
        QTest::newRow("upper-case name")
            << records({kHeader,
                        ("{\"type\":\"file\",\"name\":\"" + QString(64, 'A').toStdString() + "\"}").c_str(),
                        "{\"type\":\"end\"}"})
            << "Invalid attachment";
        QTest::newRow("63 hex characters")
            << records({kHeader,
                        ("{\"type\":\"file\",\"name\":\"" + QString(63, 'a').toStdString() + "\"}").c_str(),
                        "{\"type\":\"end\"}"})
            << "Invalid attachment";
        QTest::newRow("path in name")
            << records({kHeader, "{\"type\":\"file\",\"name\":\"../x\"}", "{\"type\":\"end\"}"})
            << "Invalid attachment";
        // The first attachment is complete and closed, so the repeated name alone is refused.
        // Accepting it would let a second file take the place of the first.
        QTest::newRow("name used twice")
            << records({kHeader, file.constData(), "{\"type\":\"end_file\"}", file.constData(),
                        "{\"type\":\"end_file\"}", "{\"type\":\"end\"}"})
            << "Invalid attachment";
        // The data is valid base64, which leaves the missing "file" record as the only reason for
        // the error.
        QTest::newRow("chunk without file")
            << records({kHeader, "{\"type\":\"chunk\",\"data\":\"AA==\"}", "{\"type\":\"end\"}"})
            << "Invalid attachment chunk";
        // Both lengths are multiples of four, so both are valid base64 and only the limit tells
        // them apart. 90,000 characters decode to 67,500 bytes and pass; 90,004 is the next valid
        // length and fails.
        const QByteArray longest = QByteArray("{\"type\":\"chunk\",\"data\":\"") + QByteArray(90000, 'A') + "\"}";
        const QByteArray tooLong = QByteArray("{\"type\":\"chunk\",\"data\":\"") + QByteArray(90004, 'A') + "\"}";
        QTest::newRow("chunk of 90,000 characters")
            << records({kHeader, file.constData(), longest.constData(), "{\"type\":\"end_file\"}",
                        "{\"type\":\"end\"}"})
            << "<no error>";
        QTest::newRow("chunk over 90,000 characters")
            << records({kHeader, file.constData(), tooLong.constData(), "{\"type\":\"end_file\"}",
                        "{\"type\":\"end\"}"})
            << "Invalid attachment chunk";
        QTest::newRow("chunk not base64")
            << records({kHeader, file.constData(), "{\"type\":\"chunk\",\"data\":\"*\"}",
                        "{\"type\":\"end_file\"}", "{\"type\":\"end\"}"})
            << "Invalid attachment chunk";
        QTest::newRow("end_file without file")
            << records({kHeader, "{\"type\":\"end_file\"}", "{\"type\":\"end\"}"}) << "Unexpected file end";
        // The last record is complete JSON and even the right one. Only its line feed is missing,
        // which counts as a cut-off file.
        QTest::newRow("line without line feed") << QByteArray(kHeader) + "\n{\"type\":\"end\"}"
                                                << "Truncated transfer record";
        // An array is valid JSON, so parsing succeeds and the check for an object has to refuse
        // it.
        QTest::newRow("not an object")
            << records({kHeader, "[1]", "{\"type\":\"end\"}"}) << "Invalid transfer record";
    }
    void recordGrammar()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        Account target;
        QTemporaryDir staging;
        writeFile(staging.filePath("records"), text);
        auto transfer = target.transfer();
        // applyRecords takes the plaintext records directly, so the grammar is tested without
        // sealing a file for each case. The records lie in the staging folder itself, where the
        // attachments are unpacked as well.
        QCOMPARE(errorOf(transfer.applyRecords(staging.filePath("records"), staging.path())), expected);
    }

    void importMergeRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // Same key, different body: the row already in the store is kept and the transferred one
        // is dropped without an error.
        QTest::newRow("stored message wins") << "stored"
                                             << "<no error>";
        QTest::newRow("recall replaces") << "recall"
                                         << "<no error>";
        QTest::newRow("cleared history stays cleared") << "cleared"
                                                       << "<no error>";
        QTest::newRow("missing attachment") << "missing"
                                            << "Missing transfer attachment";
        QTest::newRow("foreign preference") << "preference"
                                            << "Invalid preference";
        QTest::newRow("stored value kept") << "value"
                                           << "<no error>";
        QTest::newRow("reply column not an object") << "json"
                                                    << "Invalid transfer entry";
        QTest::newRow("delivery set") << "delivery"
                                      << "Invalid transfer entry";
    }
    void importMergeRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Account target;
        // Every case starts from the same target: message 1 in room 5, a voice rate of 1.0, and
        // room 8 cleared at 300.
        runTask(target.db->upsertEntryRow(message("1", 5, 100, "stored")));
        runTask(target.db->putValue(QStringLiteral("voice.rate"), QStringLiteral("1.0")));
        ConversationRow cleared;
        cleared.roomId = 8;
        cleared.clearedAt = 300;
        putConversation(*target.db, cleared);

        EntryRow incoming = message("1", 5, 100, "transferred");
        std::vector<Json> values;
        if (kind == "recall") {
            // A recall is the exception to the rule that the stored row wins: it replaces message
            // 1 although the key is already taken.
            incoming.recalledAt = 150;
            incoming.body.clear();
        } else if (kind == "cleared") {
            // The timestamp equals the clearing time of room 8 exactly, so this pins the boundary:
            // a message at 300 counts as cleared, not just those before it.
            incoming = message("2", 8, 300, "before clearing");
        } else if (kind == "missing") {
            // The row names a well-formed attachment that was never put into the staging folder.
            incoming = message("3", 5, 110, "file");
            incoming.localPath = kName;
        } else if (kind == "preference") {
            values.push_back(Json{{"name", "settings.theme"}, {"value", "dark"}});
        } else if (kind == "value") {
            values.push_back(Json{{"name", "voice.rate"}, {"value", "2.0"}});
        } else if (kind == "json") {
            incoming = message("4", 5, 120, "reply");
            // Valid JSON, but an array. The reply column must hold an object, so the entry is
            // refused instead of stored for the reader to trip over.
            incoming.reply = QStringLiteral("[1,2]");
        } else if (kind == "delivery") {
            incoming = message("5", 5, 130, "x");
            // A delivery state belongs to a message still being sent from one installation. An
            // export leaves such rows out, so an import doesn't accept them either.
            incoming.delivery = QStringLiteral("failed");
        }
        QTemporaryDir staging;
        // importTransfer reads staged entries as one JSON row per line, without the "type" wrapper
        // that the records file has.
        writeFile(staging.filePath("entries"),
                  QByteArray::fromStdString(compactJson(incoming.toJson())) + '\n');
        const auto before = entries(*target.db);
        const QString error =
            errorOf(importTransfer(*target.db, staging.filePath("entries"), {}, values, staging.path(), {}));
        QCOMPARE(error, expected);
        const auto after = entries(*target.db);
        if (kind == "recall") {
            QCOMPARE(after.size(), std::size_t(1));
            QCOMPARE(after[0].recalledAt, std::optional<std::int64_t>(150));
            QCOMPARE(after[0].body, QString());
        } else {
            // Compares whole rows, not just their number, so the refused imports and the skipped
            // rows must both leave the stored entry exactly as it was.
            QCOMPARE(after, before);
        }
        // Holds for every case: the incoming rate of 2.0 loses against the stored 1.0, and the
        // other cases don't touch the value.
        QCOMPARE(runTask(target.db->readValue(QStringLiteral("voice.rate"))), std::optional<QString>("1.0"));
    }

    // An account with one picture that travels.
    static QString addPicture(Account &account)
    {
        const QString picture = QDir(account.folder).filePath(QStringLiteral("received/photo.jpg"));
        // With so few bytes a full disk may show up only when the buffer is flushed, not at the
        // write call, so the tests below cover that path too.
        writeFile(picture, QByteArray(3000, 'p')); // smaller than a write buffer
        EntryRow row = message("1", 5, 100, QStringLiteral("picture"));
        row.localPath = picture;
        runTask(account.db->upsertEntryRow(row));
        return picture;
    }

    // A disk that fills up during an import fails it with a write error and changes
    // neither the store nor the account folder.
    void fullDiskDuringImportChangesNothing_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("attachment") << ".jpg";
        QTest::newRow("staged entries") << "entries";
    }
    void fullDiskDuringImportChangesNothing()
    {
        // On Linux every write to this device fails as if the disk were full. Where it doesn't
        // exist the fault can't be produced, so the test is skipped.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        QFETCH(QString, suffix);
        Account source;
        addPicture(source);
        auto exporter = source.transfer();
        const QString file = runTask(exporter.exportFile(kPassword), 60000);
        Account target;
        runTask(target.db->upsertEntryRow(message("9", 5, 90, "mine")));
        // Declared before the transfer that gets its address, so it is destroyed after it. The
        // suffix picks which file hits the full disk while the other files are written normally.
        test::FaultyFiles full;
        full.fullSuffix = suffix;
        ChatTransfer incoming(*target.db, target.folder, kScope, &full);
        QCOMPARE(errorOf(incoming.importFile(file, kPassword)), QStringLiteral("Transfer write failed"));
        QVERIFY(target.migratedFolders().isEmpty());
        QCOMPARE(entries(*target.db).size(), std::size_t(1));
    }

    // A failed export leaves no transfer file: neither sealed nor plaintext records.
    void failedExportLeavesNoFile_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<QString>("expected");
        // The fault hits the plaintext records, the step before sealing. The second row fails
        // while reading the picture instead, when some records may already be written.
        QTest::newRow("full disk") << ".records" << "" << "Transfer write failed";
        QTest::newRow("attachment read error") << "" << "photo.jpg" << "Transfer read failed";
    }
    void failedExportLeavesNoFile()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        QFETCH(QString, full);
        QFETCH(QString, unreadable);
        QFETCH(QString, expected);
        Account source;
        addPicture(source);
        test::FaultyFiles files;
        files.fullSuffix = full;
        files.unreadableSuffix = unreadable;
        ChatTransfer exporter(*source.db, source.folder, kScope, &files);
        QCOMPARE(exportError(exporter), expected);
        // A missing folder and an empty one both give an empty list, so the check doesn't depend
        // on whether the export got as far as creating it.
        QCOMPARE(QDir(QDir(source.folder).filePath(QStringLiteral("transfers"))).entryList(QDir::Files),
                 QStringList());
    }

    // Staged files that no imported row points to do not stay.
    void unreferencedStagedFilesGo()
    {
        Account target;
        // Message 1 is already stored, so the transferred row with that key is skipped and the
        // file it names ends up without an owner.
        runTask(target.db->upsertEntryRow(message("1", 5, 100, "stored")));
        const QString skipped = QString(64, QLatin1Char('a')) + QStringLiteral(".jpg");
        const QString kept = QString(64, QLatin1Char('b')) + QStringLiteral(".jpg");
        auto entryWith = [](const char *id, std::int64_t ts, const QString &name) {
            EntryRow row = message(id, 5, ts, "with file");
            row.localPath = name;
            return compactJson(Json{{"type", "entry"}, {"row", row.toJson()}});
        };
        QByteArray text = QByteArray(kHeader) + '\n';
        // The entries come before the files they name, as separate records. Whether a file is
        // needed can therefore be decided only after the rows have been merged.
        for (const std::string &line : {entryWith("1", 100, skipped), entryWith("2", 101, kept)})
            text += QByteArray::fromStdString(line) + '\n';
        for (const QString &name : {skipped, kept})
            text += records({("{\"type\":\"file\",\"name\":\"" + name.toStdString() + "\"}").c_str(),
                             "{\"type\":\"chunk\",\"data\":\"AAAA\"}", "{\"type\":\"end_file\"}"});
        text += records({"{\"type\":\"end\"}"});
        QTemporaryDir staging;
        writeFile(staging.filePath("records"), text);
        auto transfer = target.transfer();
        // Only message 2 is new. Its file stays in the staging folder because the imported row
        // points there, and the file of message 1 is removed.
        QCOMPARE(runTask(transfer.applyRecords(staging.filePath("records"), staging.path())), 1);
        QVERIFY(!QFileInfo::exists(staging.filePath(skipped)));
        QVERIFY(QFileInfo::exists(staging.filePath(kept)));
    }

    // A transferred recall that replaces an unread row recounts the room.
    void recallOfAnUnreadRowRecountsTheRoom()
    {
        Account target;
        ChatEntry unread;
        unread.entryKey = QStringLiteral("message:1");
        unread.roomId = 5;
        unread.messageId = 1;
        unread.userId = 7;
        unread.kind = QStringLiteral("text");
        unread.body = QStringLiteral("unread");
        unread.timestamp = 100;
        unread.sortId = 1;
        // Stored for user 1 while user 7 wrote it, so it counts as unread. This goes through
        // putEntry rather than upsertEntryRow because the room's unread count has to start at one.
        QVERIFY(runTask(target.db->putEntry(unread, false, false, std::int64_t{1})).unread);
        QCOMPARE(runTask(target.db->conversationRow(5)).unread, 1);
        // Has the same key, "message:1", so it replaces the unread row. The new row is marked as
        // read, and a count that wasn't recomputed would stay at one.
        EntryRow recall = message("1", 5, 100, QString());
        recall.recalledAt = 150;
        QTemporaryDir staging;
        writeFile(staging.filePath("entries"), QByteArray::fromStdString(compactJson(recall.toJson())) + '\n');
        QCOMPARE(runTask(importTransfer(*target.db, staging.filePath("entries"), {}, {}, staging.path(), {})), 1);
        QCOMPARE(runTask(target.db->conversationRow(5)).unread, 0);
    }

    // What a crash leaves of a transfer in plaintext goes at the next start.
    void leftoversGo()
    {
        // Three situations: a plaintext file beside a sealed one, a staging folder that still
        // holds an imported file, and one with nothing but plaintext.
        QTemporaryDir root;
        const QDir account(root.path());
        writeFile(account.filePath("transfers/123.records"), "plain");
        writeFile(account.filePath("transfers/velmora-123.qxchat"), "sealed");
        writeFile(account.filePath("migrated/transfer-aaaaaa/records"), "plain");
        writeFile(account.filePath("migrated/transfer-aaaaaa/entries"), "plain");
        writeFile(account.filePath("migrated/transfer-aaaaaa/") + kName, "imported file");
        writeFile(account.filePath("migrated/transfer-bbbbbb/records"), "plain");
        // Only "records" and "entries" may go from the first staging folder, because stored rows
        // can point to the imported file. The second has nothing else in it, so the folder goes
        // too.
        removeTransferLeftovers(root.path());
        QCOMPARE(QDir(account.filePath("transfers")).entryList(QDir::Files), QStringList{"velmora-123.qxchat"});
        QCOMPARE(QDir(account.filePath("migrated/transfer-aaaaaa")).entryList(QDir::Files), QStringList{kName});
        QVERIFY(!QFileInfo::exists(account.filePath("migrated/transfer-bbbbbb")));
    }

    // With the usual umask, what the account keeps is still readable by its owner only.
    void privateFilesWhateverTheUmask()
    {
        // With this umask a file created with default permissions would be 0644 and a folder 0755,
        // so the 0600 and 0700 below must be set on purpose. The umask belongs to the whole
        // process, hence the old one is put back at the end.
        const mode_t previous = ::umask(022);
        Account source;
        addPicture(source);
        runTask(source.db->putValue(QStringLiteral("voice.rate"), QStringLiteral("1.5")));
        const QString store = QDir(source.folder).filePath(QStringLiteral("chat.sqlite"));
        // The write-ahead log and shared memory files sit beside the database while it is open and
        // hold chat data as well, so they are checked before the store closes.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QCOMPARE(modeOf(store + suffix), 0600);
        auto exporter = source.transfer();
        const QString file = runTask(exporter.exportFile(kPassword), 60000);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(QFileInfo(file).path()), 0700);
        // exportFile removes its plaintext file before it returns, so its mode can't be seen
        // afterwards. Writing the records to a path of our own makes it visible.
        const QString records = QDir(source.folder).filePath(QStringLiteral("plain.records"));
        runTask(exporter.writeRecords(records));
        QCOMPARE(modeOf(records), 0600);

        Account target;
        auto incoming = target.transfer();
        QCOMPARE(runTask(incoming.importFile(file, kPassword), 60000), 1);
        const QString staged =
            QDir(target.folder).filePath(QStringLiteral("migrated/") + target.migratedFolders().value(0));
        // Checks "migrated" itself as well as the folder of this import, since both are created
        // along the way.
        QCOMPARE(modeOf(QFileInfo(staged).path()), 0700);
        QCOMPARE(modeOf(staged), 0700);
        const QStringList files = QDir(staged).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(modeOf(QDir(staged).filePath(files.first())), 0600);
        ::umask(previous);
    }

    void legacyFolderCopiedWhole()
    {
        QTemporaryDir root;
        const QString oldFolder = root.filePath("old/acc");
        const QString newFolder = root.filePath("new/acc");
        QDir().mkpath(oldFolder);
        {
            // The store is closed before the block ends, so the file on disk is complete when it
            // is read and copied below.
            ChatDatabase db(QDir(oldFolder).filePath("chat.sqlite"));
            runTask(db.ready());
            EntryRow inside = message("1", 5, 100, "inside");
            inside.localPath = oldFolder + QStringLiteral("/received/a.png");
            // The path begins with the same characters as the old folder, "old/acc", but lies in
            // "old/acc2". Replacing a bare prefix would wrongly move it, so the match has to end
            // at a folder boundary.
            EntryRow sibling = message("2", 5, 101, "sibling");
            sibling.localPath = oldFolder + QStringLiteral("2/b.png");
            EntryRow elsewhere = message("3", 5, 102, "elsewhere");
            elsewhere.localPath = QStringLiteral("/tmp/c.png");
            for (const auto &row : {inside, sibling, elsewhere})
                runTask(db.upsertEntryRow(row));
            runTask(db.closed());
        }
        writeFile(QDir(oldFolder).filePath("received/a.png"), "png");
        // Kept to show at the end that the migration leaves the old store unchanged byte for byte.
        const QByteArray oldStore = readAll(QDir(oldFolder).filePath("chat.sqlite"));
        // The new folder doesn't exist yet, so the whole folder is copied and paths inside it are
        // rewritten. If it already had a store, the two would be merged, as a later test shows.
        runTask(migrateLegacyChatFolder(oldFolder, newFolder));
        QCOMPARE(readAll(QDir(newFolder).filePath("received/a.png")), QByteArray("png"));
        ChatDatabase moved(QDir(newFolder).filePath("chat.sqlite"));
        runTask(moved.ready());
        const auto rows = entries(moved);
        QCOMPARE(rows[0].localPath, std::optional<QString>(newFolder + "/received/a.png"));
        QCOMPARE(rows[1].localPath, std::optional<QString>(oldFolder + "2/b.png"));
        QCOMPARE(rows[2].localPath, std::optional<QString>("/tmp/c.png"));
        QCOMPARE(readAll(QDir(oldFolder).filePath("chat.sqlite")), oldStore);
        runTask(moved.closed());
    }

    // A first migration interrupted between the copy and the rewrite leaves no account
    // folder that would count as migrated, so the next start migrates again and finishes.
    void interruptedFirstMigrationRunsAgain()
    {
        QTemporaryDir root;
        const QString oldFolder = root.filePath("old/acc");
        const QString newFolder = root.filePath("new/acc");
        QDir().mkpath(oldFolder);
        {
            ChatDatabase db(QDir(oldFolder).filePath("chat.sqlite"));
            EntryRow row = message("1", 5, 100, "inside");
            row.localPath = oldFolder + QStringLiteral("/received/a.png");
            runTask(db.upsertEntryRow(row));
            runTask(db.closed());
        }
        writeFile(QDir(oldFolder).filePath("received/a.png"), "png");
        bool absentAtTheCut = false;
        LegacyMigrationHooks cut;
        // Runs after the files are copied and before the paths are rewritten. Throwing here stops
        // the migration at the point where a half-finished copy would still point into the old
        // folder.
        cut.afterCopy = [&] {
            // The new folder must not exist yet at this moment. Its presence would make the next
            // start take the migration for finished.
            absentAtTheCut = !QFileInfo::exists(newFolder);
            throw std::runtime_error("power cut");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(migrateLegacyChatFolder(oldFolder, newFolder, cut)));
        QVERIFY(absentAtTheCut);
        QVERIFY(!QFileInfo::exists(newFolder));
        // A run that died without cleaning up leaves its sibling; the next run removes it.
        QDir().mkpath(root.filePath("new/.acc.migrating-Ab12Cd"));
        runTask(migrateLegacyChatFolder(oldFolder, newFolder));
        // The working copy's name starts with a dot, so a listing without QDir::Hidden would miss
        // it and the check would pass with the leftover still there.
        QCOMPARE(QDir(root.filePath("new")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"acc"});
        ChatDatabase moved(QDir(newFolder).filePath("chat.sqlite"));
        QCOMPARE(entries(moved).at(0).localPath, std::optional<QString>(newFolder + "/received/a.png"));
        QCOMPARE(readAll(QDir(newFolder).filePath("received/a.png")), QByteArray("png"));
        runTask(moved.closed());
    }

    void legacyStoreMergedIntoExistingOne()
    {
        QTemporaryDir root;
        const QString oldFolder = root.filePath("old/acc");
        const QString newFolder = root.filePath("new/acc");
        QDir().mkpath(oldFolder);
        // The new folder gets a store of its own further down, which is what leads to a merge
        // instead of a plain copy.
        QDir().mkpath(newFolder);
        writeFile(QDir(oldFolder).filePath("received/a.png"), "png");
        {
            ChatDatabase db(QDir(oldFolder).filePath("chat.sqlite"));
            runTask(db.ready());
            EntryRow withFile = message("1", 5, 100, "old one");
            withFile.localPath = QDir(oldFolder).filePath("received/a.png");
            runTask(db.upsertEntryRow(withFile));
            // Message 2 exists in both stores with different text, and message 1 only in the old
            // one. The merged store must have two rows and keep "new two".
            runTask(db.upsertEntryRow(message("2", 5, 101, "old two")));
            runTask(db.closed());
        }
        {
            ChatDatabase db(QDir(newFolder).filePath("chat.sqlite"));
            runTask(db.ready());
            runTask(db.upsertEntryRow(message("2", 5, 101, "new two")));
            runTask(db.closed());
        }
        // Names in the old folder before the merge. Opening its store in place could leave extra
        // database files there, which the comparison at the end would show.
        const QStringList oldFiles = QDir(oldFolder).entryList(QDir::Files);
        runTask(migrateLegacyChatFolder(oldFolder, newFolder), 60000);
        ChatDatabase merged(QDir(newFolder).filePath("chat.sqlite"));
        runTask(merged.ready());
        const auto rows = entries(merged);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[1].body, QStringLiteral("new two"));
        // The attachment comes in the way an import brings it, through a staging folder below
        // "migrated", and the row points to that copy rather than into the old folder.
        QVERIFY(rows[0].localPath && rows[0].localPath->contains(QStringLiteral("/migrated/transfer-")));
        QCOMPARE(readAll(*rows[0].localPath), QByteArray("png"));
        QCOMPARE(QDir(oldFolder).entryList(QDir::Files), oldFiles);
        // The merge must also clear away its working folder in the system's temporary folder.
        QVERIFY(QDir::temp().entryList({QStringLiteral("qx-legacy-*")}, QDir::Dirs).isEmpty());
        runTask(merged.closed());
    }

    void legacyFolderWithoutStoreLeftAlone()
    {
        QTemporaryDir root;
        QDir().mkpath(root.filePath("old/acc"));
        // A file, but no chat.sqlite: without a store there is nothing to migrate, and the note
        // must not be copied along.
        writeFile(root.filePath("old/acc/note.txt"), "n");
        QDir().mkpath(root.filePath("new/acc"));
        runTask(migrateLegacyChatFolder(root.filePath("old/acc"), root.filePath("new/acc")));
        QVERIFY(QDir(root.filePath("new/acc")).isEmpty());
    }
};

// Starts a QCoreApplication without a GUI, which gives the asynchronous tasks an event loop. The
// .moc include after it is needed because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestChatTransfer)
#include "tst_chat_transfer.moc"
