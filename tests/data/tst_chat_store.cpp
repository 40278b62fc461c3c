/*
 * Exercises the SQLite chat store through its tasks and checks the outcome either through the
 * store again or through a second, raw connection to the same file. runTask drives a store task to
 * its end, so the steps of a test happen in order. Raw connections build older schemas beforehand
 * and inspect files afterwards. Watches deliver later through the event loop into a Collector, so
 * tests poll or settle before counting, and a Gate holds the store's worker at a chosen point to
 * make queueing and closing observable.
 */
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
// QCOMPARE over JSON values weighs every qCompare overload, qfloat16 among them.
#include <QFloat16>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Direct access to a store file, for building old versions and inspecting results.
class RawFile {
public:
    // Waits for a store that is still closing in the background.
    explicit RawFile(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        // SQLite retries a locked file for up to five seconds instead of returning SQLITE_BUSY at
        // once.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawFile() { sqlite3_close(m_db); }
    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // fromUtf8 copies the text, so SQLite's own buffer can be freed before QFAIL leaves
            // the function.
            const QString message = QString::fromUtf8(error);
            sqlite3_free(error);
            QFAIL(qPrintable(message));
        }
    }
    // Every value comes back as text, so a number compares as "5" and an SQL NULL as the word
    // "NULL". A statement that fails to prepare leaves s null; the loop then does not run and the
    // result is an empty list.
    QList<QStringList> rows(const char *sql)
    {
        QList<QStringList> out;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                row << (sqlite3_column_type(s, i) == SQLITE_NULL
                            ? QStringLiteral("NULL")
                            : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i))));
            out << row;
        }
        // The statement has to be finalized before the destructor runs, because sqlite3_close
        // refuses a connection that still has open statements.
        sqlite3_finalize(s);
        return out;
    }
    // First column of the first row, or a null string when the query returns nothing.
    QString one(const char *sql)
    {
        const auto r = rows(sql);
        return r.isEmpty() ? QString() : r.first().value(0);
    }

private:
    sqlite3 *m_db = nullptr;
};

// Records what a watch delivers, values and errors apart. The callbacks hold this, so a Collector
// must stay where it is once listen has been called. The subscription is declared last and is
// therefore destroyed first, while both lists still exist.
template <typename T> struct Collector {
    QList<T> values;
    QStringList errors;
    StoreSubscription subscription;
    void listen(const StoreWatch<T> &watch)
    {
        subscription = watch.listen([this](const T &v) { values << v; },
                                    [this](std::exception_ptr e) {
                                        // Rethrowing is the way to learn the type behind an
                                        // exception_ptr. An ApiException is kept as its code,
                                        // anything else as "other".
                                        try {
                                            std::rethrow_exception(e);
                                        } catch (const ApiException &ex) {
                                            errors << ex.code();
                                        } catch (...) {
                                            errors << QStringLiteral("other");
                                        }
                                    });
    }
};

// A door a store job waits at; the test opens it.
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wakeups and also a gate opened before the wait began,
        // which returns at once.
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Returns false when the limit passes with the gate still shut.
    bool waitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }
    void open()
    {
        {
            // The flag changes under the mutex, so a waiter cannot miss it between its check and
            // its sleep. The lock ends before the notify, so a woken thread does not run straight
            // into it.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Nothing sets this back to false: a gate opens once and stays open.
    bool m_open = false;
};

// Lets queued deliveries arrive.
void settle()
{
    // Twenty rounds with a 2 ms wait give late deliveries at least 40 ms. This is for checks that
    // nothing more arrives, which cannot be polled for the way QTRY_COMPARE polls for a value.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
}

// Schema of the older versions, as those programs created them.
const char *kVersion1 = R"(
CREATE TABLE entries (entry_key TEXT NOT NULL, room_id INTEGER NOT NULL, message_id INTEGER NULL,
  client_message_id TEXT NOT NULL DEFAULT '', user_id INTEGER NOT NULL, sender_name TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL, body TEXT NOT NULL DEFAULT '', timestamp INTEGER NOT NULL, rank INTEGER NOT NULL DEFAULT 0,
  sort_id INTEGER NOT NULL, recalled_at INTEGER NULL, reply TEXT NULL, mentions TEXT NOT NULL DEFAULT '',
  attachment TEXT NULL, attachment_expires_at INTEGER NULL, call TEXT NULL,
  played INTEGER NULL CHECK (played IN (0, 1)), local_path TEXT NULL, delivery TEXT NULL, error TEXT NULL,
  PRIMARY KEY (entry_key));
CREATE TABLE conversations (room_id INTEGER NOT NULL, unread INTEGER NOT NULL DEFAULT 0,
  mentioned INTEGER NOT NULL DEFAULT 0 CHECK (mentioned IN (0, 1)), latest_key TEXT NULL,
  hidden INTEGER NOT NULL DEFAULT 0 CHECK (hidden IN (0, 1)), cleared_at INTEGER NOT NULL DEFAULT 0,
  draft TEXT NOT NULL DEFAULT '', PRIMARY KEY (room_id));
CREATE TABLE key_values (name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (name));
CREATE INDEX entries_room_order ON entries (room_id, timestamp, rank, sort_id);
INSERT INTO entries (entry_key, room_id, message_id, user_id, kind, body, timestamp, sort_id, delivery, error)
  VALUES ('message:1', 7, 1, 3, 'text', 'old hello', 100, 1, 'sending', 'E1');
INSERT INTO conversations (room_id, unread, latest_key) VALUES (7, 1, 'message:1');
INSERT INTO key_values VALUES ('voice.rate', '1.5');
PRAGMA user_version = 1;
)";

// Runs on top of version 1. The updates set values that differ from the column defaults, so the
// upgrade test can tell data that was carried over from a column that was freshly added.
const char *kVersion3Extra =
    "ALTER TABLE entries ADD COLUMN card TEXT NULL;"
    "ALTER TABLE conversations ADD COLUMN manual_unread INTEGER NOT NULL DEFAULT 0 CHECK "
    "(manual_unread IN (0, 1));"
    "UPDATE conversations SET manual_unread = 1;"
    "UPDATE entries SET card = '{\"type\":\"link\"}';"
    "PRAGMA user_version = 3;";
// Runs on top of version 3 and again sets a value other than the default.
const char *kVersion4Extra =
    "ALTER TABLE entries ADD COLUMN encrypted INTEGER NOT NULL DEFAULT 0 CHECK (encrypted "
    "IN (0, 1));"
    "UPDATE entries SET encrypted = 1;"
    "PRAGMA user_version = 4;";

// Order of the columns in a newly created file. An upgraded file holds the same columns in a
// different order, because ALTER TABLE appends.
const QStringList kEntryColumnOrder = {"entry_key",
                                       "room_id",
                                       "message_id",
                                       "client_message_id",
                                       "user_id",
                                       "sender_name",
                                       "kind",
                                       "body",
                                       "encrypted",
                                       "timestamp",
                                       "rank",
                                       "sort_id",
                                       "recalled_at",
                                       "reply",
                                       "mentions",
                                       "attachment",
                                       "attachment_expires_at",
                                       "card",
                                       "call",
                                       "played",
                                       "local_path",
                                       "delivery",
                                       "error",
                                       "unread"};

} // namespace

class TestChatStore : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole test object and is removed with it, so a test needs a file name
    // no other test uses.
    QTemporaryDir m_dir;
    QString file(const QString &name) { return m_dir.filePath(name); }

private slots:
    void freshFileHasSchema()
    {
        const QString path = file("fresh.sqlite");
        {
            // The inner scope ends the store before the raw connection looks at the file.
            ChatDatabase db(path);
            runTask(db.ready());
        }
        RawFile raw(path);
        QCOMPARE(raw.one("PRAGMA user_version"), QStringLiteral("5"));
        // WAL mode is recorded in the file itself, which is why another connection sees it.
        QCOMPARE(raw.one("PRAGMA journal_mode"), QStringLiteral("wal"));
        QStringList columns;
        const auto info = raw.rows("PRAGMA table_info(entries)");
        for (const auto &row : info)
            columns << row[1];
        QCOMPARE(columns, kEntryColumnOrder);
        // cid, name, type, notnull, default, pk
        QCOMPARE(info[8], (QStringList{"8", "encrypted", "INTEGER", "1", "0", "0"}));
        QCOMPARE(info[0], (QStringList{"0", "entry_key", "TEXT", "1", "NULL", "1"}));
        QCOMPARE(info[3], (QStringList{"3", "client_message_id", "TEXT", "1", "''", "0"}));
        QCOMPARE(info[23], (QStringList{"23", "unread", "INTEGER", "0", "NULL", "0"}));
        QStringList conv;
        // Each entry joins name, type, not-null flag and default, as in "unread:INTEGER:1:0".
        for (const auto &row : raw.rows("PRAGMA table_info(conversations)"))
            conv << row[1] + ":" + row[2] + ":" + row[3] + ":" + row[4];
        QCOMPARE(conv,
                 (QStringList{"room_id:INTEGER:1:NULL", "unread:INTEGER:1:0", "manual_unread:INTEGER:1:0",
                              "mentioned:INTEGER:1:0", "latest_key:TEXT:0:NULL", "hidden:INTEGER:1:0",
                              "cleared_at:INTEGER:1:0", "draft:TEXT:1:''"}));
        QCOMPARE(raw.rows("PRAGMA table_info(key_values)").size(), 2);
        QStringList indices;
        // Indexes SQLite makes by itself for primary keys have no SQL text, so the filter leaves
        // those created by a statement.
        for (const auto &row :
             raw.rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                      "ORDER BY name"))
            indices << row[1];
        QCOMPARE(
            indices,
            (QStringList{"CREATE INDEX entries_room_order ON entries (room_id, timestamp, rank, sort_id)",
                         "CREATE INDEX entries_room_unread ON entries (room_id, unread)"}));
        // The CHECK constraints hold.
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The store's worker may still hold the file a moment on a busy machine.
        sqlite3_busy_timeout(db, 10000);
        // The unread value of 2 lies outside the permitted 0 and 1, while the other values given
        // are ordinary.
        QVERIFY(sqlite3_exec(
                    db,
                    "INSERT INTO entries (entry_key, room_id, user_id, kind, timestamp, sort_id, unread) "
                    "VALUES ('k', 1, 1, 'text', 1, 1, 2)",
                    nullptr, nullptr, nullptr) == SQLITE_CONSTRAINT);
        sqlite3_close(db);
    }

    void upgradesOldVersions_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("encrypted");
        QTest::addColumn<QString>("manualUnread");
        // A version 1 file has none of the three columns, so the expected values are the defaults
        // the upgrade gives: NULL, 0 and 0.
        QTest::newRow("1") << 1 << "NULL"
                           << "0"
                           << "0";
        // Card and manual_unread already exist in version 3 and must keep their values; only
        // encrypted is new and starts at 0.
        QTest::newRow("3") << 3 << "{\"type\":\"link\"}"
                           << "0"
                           << "1";
        QTest::newRow("4") << 4 << "{\"type\":\"link\"}"
                           << "1"
                           << "1";
    }

    void upgradesOldVersions()
    {
        QFETCH(int, version);
        QFETCH(QString, card);
        QFETCH(QString, encrypted);
        QFETCH(QString, manualUnread);
        const QString path = file(QStringLiteral("v%1.sqlite").arg(version));
        {
            RawFile raw(path);
            raw.exec(kVersion1);
            // The scripts build on each other: version 4 runs all three, version 3 the first two.
            // The raw connection closes at the end of this scope, before the store opens the file.
            if (version >= 3)
                raw.exec(kVersion3Extra);
            if (version >= 4)
                raw.exec(kVersion4Extra);
        }
        {
            ChatDatabase db(path);
            runTask(db.ready());
            QCOMPARE(runTask(db.readValue("voice.rate")), std::optional<QString>("1.5"));
            const auto row = runTask(db.entryRow("message:1"));
            QVERIFY(row);
            QCOMPARE(row->body, QStringLiteral("old hello"));
            // Rows from before the unread column stay NULL, which is distinct from false.
            QCOMPARE(row->unread, std::nullopt);
            // The old row was stored as 'sending', and opening the store turned it into a failed
            // one. Its error text is left alone.
            QCOMPARE(row->delivery, std::optional<QString>("failed"));
            QCOMPARE(row->error, std::optional<QString>("E1"));
        }
        RawFile raw(path);
        QCOMPARE(raw.one("PRAGMA user_version"), QStringLiteral("5"));
        QCOMPARE(raw.rows("SELECT card, encrypted, unread FROM entries").first(),
                 (QStringList{card, encrypted, "NULL"}));
        QCOMPARE(raw.one("SELECT manual_unread FROM conversations"), manualUnread);
        // Added columns land at the end, in the order of the upgrade steps.
        QStringList tail;
        const auto info = raw.rows("PRAGMA table_info(entries)");
        // The version 1 table has 21 columns, indexes 0 to 20, so whatever the upgrades added
        // starts at 21.
        for (const auto &row : info.mid(21))
            tail << row[1];
        QCOMPARE(tail, (QStringList{"card", "encrypted", "unread"}));
        QCOMPARE(raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'entries_room_unread'"),
                 QStringLiteral("1"));
    }

    // A send cannot still be under way when a file is opened, so rows left as "sending" become
    // "failed" at that moment. Rows with another state, or none, keep it.
    void sendingBecomesFailedOnReopen()
    {
        const QString path = file("sending.sqlite");
        {
            ChatDatabase db(path);
            auto make = [](const char *key, std::optional<QString> delivery) {
                EntryRow r;
                r.entryKey = key;
                r.roomId = 1;
                r.userId = 1;
                r.kind = "text";
                r.timestamp = 10;
                r.sortId = 1;
                r.delivery = delivery;
                // The error differs for each key, so the check after reopening shows that the row
                // kept its own text.
                r.error = QStringLiteral("E_") + key;
                return r;
            };
            runTask(db.upsertEntryRow(make("a", QStringLiteral("sending"))));
            runTask(db.upsertEntryRow(make("b", QStringLiteral("failed"))));
            runTask(db.upsertEntryRow(make("c", std::nullopt)));
            // Within the session that wrote it the row is still "sending"; the change belongs to
            // opening, not to writing.
            QCOMPARE(runTask(db.entryRow("a"))->delivery, std::optional<QString>("sending"));
        }
        ChatDatabase db(path);
        QCOMPARE(runTask(db.entryRow("a"))->delivery, std::optional<QString>("failed"));
        QCOMPARE(runTask(db.entryRow("a"))->error, std::optional<QString>("E_a"));
        QCOMPARE(runTask(db.entryRow("b"))->delivery, std::optional<QString>("failed"));
        QCOMPARE(runTask(db.entryRow("c"))->delivery, std::nullopt);
    }

    void insertChecksAndUpserts()
    {
        ChatDatabase db(file("insert.sqlite"));
        auto companion = EntriesCompanion::insert("k1", 1, 2, "text", 10, 1);
        // Kind is required for an insert. Clearing it must be caught with an error whose message
        // names the column.
        companion.kind.reset();
        try {
            runTask(db.insertEntry(companion));
            QFAIL("insert without kind accepted");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("STORE_INVALID_DATA"));
            QVERIFY(e.message().contains("kind"));
        }
        runTask(db.insertEntry(EntriesCompanion::insert("k1", 1, 2, "text", 10, 1)));
        auto row = runTask(db.entryRow("k1"));
        // Columns left out of the insert take their defaults: body becomes empty text, unread
        // stays NULL.
        QCOMPARE(row->body, QString(""));
        QCOMPARE(row->unread, std::nullopt);
        // A second insert of the same key is refused by the primary key.
        QVERIFY_THROWS_EXCEPTION(
            ApiException, runTask(db.insertEntry(EntriesCompanion::insert("k1", 1, 2, "text", 10, 1))));

        // Upserting a row with no local path keeps the stored one.
        EntryRow withPath = *row;
        withPath.localPath = QStringLiteral("/a/b.png");
        runTask(db.upsertEntryRow(withPath));
        // Copied from the row as read before the path was stored, so its localPath is null. A
        // plain overwrite would erase "/a/b.png"; the upsert has to keep it and still change the
        // body.
        EntryRow noPath = *row;
        noPath.body = QStringLiteral("changed");
        runTask(db.upsertEntryRow(noPath));
        row = runTask(db.entryRow("k1"));
        QCOMPARE(row->localPath, std::optional<QString>("/a/b.png"));
        QCOMPARE(row->body, QStringLiteral("changed"));
    }

    void rowJson()
    {
        EntryRow r;
        r.entryKey = "message:5";
        r.roomId = 3;
        r.messageId = 5;
        r.userId = 9;
        r.kind = "text";
        r.body = "你好";
        r.timestamp = 1700000000;
        r.sortId = 5;
        r.reply = "{\"message_id\":1}";
        r.played = false;
        r.unread = true;
        const Json j = r.toJson();
        QStringList keys;
        // The iteration order is the order in which the keys were written, and that order is part
        // of what is checked.
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"entryKey",
                                    "roomId",
                                    "messageId",
                                    "clientMessageId",
                                    "userId",
                                    "senderName",
                                    "kind",
                                    "body",
                                    "encrypted",
                                    "timestamp",
                                    "rank",
                                    "sortId",
                                    "recalledAt",
                                    "reply",
                                    "mentions",
                                    "attachment",
                                    "attachmentExpiresAt",
                                    "card",
                                    "call",
                                    "played",
                                    "localPath",
                                    "delivery",
                                    "error",
                                    "unread"}));
        // Reply stays a JSON string holding text; it is not unfolded into a nested object.
        QCOMPARE(j["reply"], Json("{\"message_id\":1}"));
        QCOMPARE(j.size(), std::size_t(24));
        QCOMPARE(EntryRow::fromJson(j), r);
        Json missing = j;
        // Row JSON is read strictly: a missing required field is an error and gets no default.
        missing.erase("timestamp");
        QVERIFY_THROWS_EXCEPTION(FormatException, EntryRow::fromJson(missing));
        Json mistyped = j;
        // The text "3" is refused as a room id here, whereas ChatEntry::fromJson accepts room ids
        // given as text.
        mistyped["roomId"] = "3";
        QVERIFY_THROWS_EXCEPTION(FormatException, EntryRow::fromJson(mistyped));

        // The values are matched by position: roomId, unread, manualUnread, mentioned, latestKey,
        // hidden, clearedAt, draft.
        ConversationRow c{4, 2, true, false, std::nullopt, false, 0, "draft"};
        QCOMPARE(
            QString::fromStdString(compactJson(c.toJson())),
            QStringLiteral(
                "{\"roomId\":4,\"unread\":2,\"manualUnread\":true,\"mentioned\":false,\"latestKey\":null,"
                "\"hidden\":false,\"clearedAt\":0,\"draft\":\"draft\"}"));
        QCOMPARE(ConversationRow::fromJson(c.toJson()), c);
        ConversationRow::Changes change;
        // Only the field set in the change differs in the copy; the draft, left unset, carries
        // over.
        change.latestKey = std::optional<QString>("x");
        QCOMPARE(c.copyWith(change).latestKey, std::optional<QString>("x"));
        QCOMPARE(c.copyWith(change).draft, QStringLiteral("draft"));
        QCOMPARE(c.toString(),
                 QStringLiteral("ConversationRow(roomId: 4, unread: 2, manualUnread: true, mentioned: "
                                "false, latestKey: null, hidden: false, clearedAt: 0, draft: draft)"));
        ValueRow v{"a", "b"};
        QCOMPARE(ValueRow::fromJson(v.toJson()), v);
        QVERIFY(EntriesCompanion::insert("k", 1, 1, "t", 1, 1).toString().endsWith("rowid: Value.absent())"));
    }

    void keyValues()
    {
        const QString path = file("kv.sqlite");
        {
            ChatDatabase db(path);
            runTask(db.putValue("a.b", "1"));
            // The second write replaces the first value; the count at the end confirms that there
            // is still one row for the name.
            runTask(db.putValue("a.b", "2"));
            runTask(db.putValueInBackground("bg", "1"));
            runTask(db.putValue("empty", ""));
            QCOMPARE(runTask(db.readValue("bg")), std::optional<QString>("1"));
            QCOMPARE(runTask(db.readValue("a.b")), std::optional<QString>("2"));
            // An empty value is stored as such and differs from a missing name, which reads as
            // nullopt.
            QCOMPARE(runTask(db.readValue("empty")), std::optional<QString>(""));
            QCOMPARE(runTask(db.readValue("missing")), std::nullopt);
            // Deleting a name that does not exist is no error.
            runTask(db.deleteValue("missing"));
        }
        // Persistence: close and reopen.
        ChatDatabase db(path);
        QCOMPARE(runTask(db.readValue("a.b")), std::optional<QString>("2"));
        // The store is still open here; WAL lets a second connection read what has been committed.
        RawFile raw(path);
        QCOMPARE(raw.one("SELECT count(*) FROM key_values WHERE name = 'a.b'"), QStringLiteral("1"));
    }

    void prefixIsLiteral()
    {
        ChatDatabase db(file("prefix.sqlite"));
        // The names are near misses for a LIKE search, where _ and % are wildcards and ASCII case
        // is ignored: "notice.readXpending.2", "Notice.read_pending.3" and "aXb.1" would all slip
        // in.
        for (const char *name :
             {"notice.read_pending.1", "notice.readXpending.2", "Notice.read_pending.3", "interaction.1.5",
              "interaction.12.5", "cache.group.3", "cache.directory", "cachex", "a%b.1", "aXb.1"})
            runTask(db.putValue(name, name));
        auto keys = [&](const char *prefix) { return runTask(db.valuesWithPrefix(prefix)).keys(); };
        QCOMPARE(keys("notice.read_pending."), (QStringList{"notice.read_pending.1"}));
        // The closing dot in the prefix keeps "interaction.12.5" out.
        QCOMPARE(keys("interaction.1."), (QStringList{"interaction.1.5"}));
        // "cachex" lacks the dot and is left out.
        QCOMPARE(keys("cache."), (QStringList{"cache.directory", "cache.group.3"}));
        QCOMPARE(keys("a%b."), (QStringList{"a%b.1"}));
        QCOMPARE(keys(""), QStringList(runTask(db.valuesWithPrefix("")).keys()));
        // An empty prefix matches all ten names.
        QCOMPARE(keys("").size(), 10);
    }

    void watchesEmitOnCommit()
    {
        ChatDatabase db(file("watch.sqlite"));
        runTask(db.putValue("cache.group.1", "g1"));
        Collector<QStringList> prefix;
        Collector<std::optional<QString>> single;
        prefix.listen(db.watchValuesWithPrefix("cache."));
        single.listen(db.watchValue("cache.group.1"));
        // A new listener first receives the current result. Waiting for it here makes the later
        // counts depend on commits alone.
        QTRY_COMPARE(prefix.values.size(), 1);
        QTRY_COMPARE(single.values.size(), 1);
        QCOMPARE(prefix.values[0], (QStringList{"g1"}));
        QCOMPARE(single.values[0], std::optional<QString>("g1"));

        // Three writes in one transaction reach the watch once, at commit.
        runTask(db.transaction([](ChatTransaction &t) {
            t.putValue("cache.directory", "d");
            t.putValue("cache.group.2", "g2");
            t.putValue("other", "x");
        }));
        settle();
        QCOMPARE(prefix.values.size(), 2);
        // The values come in the order of their names, cache.directory, cache.group.1,
        // cache.group.2. "other" lies outside the prefix.
        QCOMPARE(prefix.values[1], (QStringList{"d", "g1", "g2"}));
        // Unchanged result: no emission.
        QCOMPARE(single.values.size(), 1);

        // A failed transaction changes nothing and emits nothing.
        try {
            runTask(db.transaction([](ChatTransaction &t) {
                t.putValue("cache.x", "x");
                // The callback's exception rolls the transaction back and reaches the caller with
                // its own type.
                throw std::runtime_error("boom");
            }));
            QFAIL("no error");
        } catch (const std::runtime_error &) {
        }
        settle();
        QCOMPARE(prefix.values.size(), 2);
        QCOMPARE(runTask(db.readValue("cache.x")), std::nullopt);

        runTask(db.deleteValue("cache.group.1"));
        QTRY_COMPARE(single.values.size(), 2);
        // Removal of the watched name arrives as an ordinary value, nullopt, not as an error.
        QCOMPARE(single.values[1], std::nullopt);

        // Dropping the subscription stops the watch.
        single.subscription = {};
        runTask(db.putValue("cache.group.1", "again"));
        // The prefix watch is still listening: its third emission came from the delete, its fourth
        // from this write.
        QTRY_COMPARE(prefix.values.size(), 4);
        settle();
        QCOMPARE(single.values.size(), 2);
    }

    // A COMMIT that fails reaches the caller, leaves nothing written and no transaction
    // open: the next operations of the store still run.
    void failedCommitLeavesStoreUsable()
    {
        ChatDatabase db(file("commit.sqlite"));
        runTask(db.putValue("kept", "1"));
        bool failed = false;
        try {
            runTask(db.transaction([](ChatTransaction &t) {
                t.putValue("lost", "x");
                // Refuses this commit only.
                sqlite3_commit_hook(
                    t.sql().handle(), [](void *) { return 1; }, nullptr);
            }));
        } catch (const ApiException &) {
            failed = true;
        }
        QVERIFY(failed);
        // The hook belongs to the connection and outlasts the transaction. Left in place it would
        // refuse the writes below as well.
        runTask(db.run([](ChatTransaction &t) { sqlite3_commit_hook(t.sql().handle(), nullptr, nullptr); }));
        QCOMPARE(runTask(db.readValue("lost")), std::nullopt);
        runTask(db.transaction([](ChatTransaction &t) { t.putValue("after", "2"); }));
        QCOMPARE(runTask(db.readValue("after")), std::optional<QString>("2"));
        QCOMPARE(runTask(db.readValue("kept")), std::optional<QString>("1"));
    }

    // A transaction inside another is a savepoint: its failure undoes only its own writes,
    // and the outer one commits the rest. When SQLite ended the whole transaction under
    // it, nothing more runs until the outer one has rolled back too.
    void nestedTransactionsAreSavepoints()
    {
        ChatDatabase db(file("nested.sqlite"));
        // Runs a nested transaction that writes and then throws. The exception is caught here,
        // inside the outer callback, so the outer transaction carries on and has to cope with what
        // the step left behind.
        auto failingStep = [](ChatTransaction &t, bool endsEverything) {
            try {
                t.nested([endsEverything](ChatTransaction &inner) {
                    inner.putValue("inner", "x");
                    // A ROLLBACK sent straight to the connection ends the outer transaction along
                    // with the savepoint, without the outer one being told.
                    if (endsEverything)
                        sqlite3_exec(inner.sql().handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                    throw std::runtime_error("step failed");
                });
            } catch (const std::runtime_error &) {
            }
        };
        runTask(db.transaction([&](ChatTransaction &t) {
            t.putValue("before", "1");
            failingStep(t, false);
            t.nested([](ChatTransaction &inner) { inner.putValue("kept", "2"); });
            t.putValue("after", "3");
        }));
        // "inner" is gone with its savepoint, while the writes before and after it and the one
        // from the second nested step were committed.
        QCOMPARE(runTask(db.valuesWithPrefix("")),
                 (QMap<QString, QString>{{"after", "3"}, {"before", "1"}, {"kept", "2"}}));

        bool refused = false;
        try {
            runTask(db.transaction([&](ChatTransaction &t) {
                t.putValue("lost", "1");
                failingStep(t, true);
                // With the SQLite transaction already gone, this write would commit on its own if
                // it were let through. That is why "outside" is checked below along with "lost".
                t.putValue("outside", "2");
            }));
        } catch (const ApiException &) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(runTask(db.readValue("lost")), std::nullopt);
        QCOMPARE(runTask(db.readValue("outside")), std::nullopt);
        // The refusal is limited to that transaction; the store accepts new work afterwards.
        runTask(db.putValue("usable", "1"));
        QCOMPARE(runTask(db.readValue("usable")), std::optional<QString>("1"));
    }

    void corruptFileReportsAndStays()
    {
        const QString path = file("corrupt.sqlite");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Filled with one repeated byte, the file has no SQLite header and cannot be read as a
            // database.
            f.write(QByteArray(8192, 'x'));
        }
        ChatDatabase db(path);
        try {
            runTask(db.ready());
            QFAIL("corrupt file opened");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("STORE_CORRUPT"));
            QVERIFY(!e.message().isEmpty());
        }
        // Every later use reports the same error; watches get it as an error event.
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(db.readValue("a")));
        Collector<std::optional<QString>> watch;
        // Listening does not throw even though the store failed to open; the error comes through
        // the error callback.
        watch.listen(db.watchValue("a"));
        QTRY_COMPARE(watch.errors, QStringList{"STORE_CORRUPT"});
        db.close();
        QVERIFY(QFile::exists(path));
        // Size and presence are unchanged: the store neither deletes nor recreates a file it
        // cannot read.
        QCOMPARE(QFileInfo(path).size(), qint64(8192));
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(db.readValue("a")));
    }

    void unopenableFolder()
    {
        // SQLite creates a missing file but not missing folders, so the open itself fails. That
        // gets a code different from the one for a damaged file.
        ChatDatabase db(file("no/such/folder/chat.sqlite"));
        try {
            runTask(db.ready());
            QFAIL("opened");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("STORE_OPEN_FAILED"));
        }
    }

    // Closing takes no time on the UI thread even while the worker is busy, and an
    // operation still waiting for its turn ends with "STORE_CLOSED" instead of never.
    // Checkpoints run beside the writer: the log stays bounded while writes go on, and the
    // store's own connection closes last, so the log is folded back and removed.
    void logStaysBoundedAndGoesAtClose()
    {
        const QString path = file("log.sqlite");
        {
            ChatDatabase db(path);
            // A frame or more each: without checkpoints the log would pass 24 MB.
            for (int i = 0; i < 6000; ++i)
                runTask(db.putValue(QStringLiteral("k%1").arg(i % 50), QString::number(i)));
            const qint64 log = QFileInfo(path + QStringLiteral("-wal")).size();
            // The limit, 20 << 20, is 20971520 bytes. That lies below the 24 MB the writes would
            // add up to, so a log that is never checkpointed fails here.
            QVERIFY2(log < (20 << 20), qPrintable(QString::number(log)));
            // Waits until the store has really finished closing; checking for the log file any
            // earlier would race with the worker.
            runTask(db.closed());
        }
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        ChatDatabase reopened(path);
        // Names repeat every 50 writes, and 5999 % 50 = 49, so k49 holds the last value written.
        // Reading it after the log is gone shows that the data reached the main file.
        QCOMPARE(runTask(reopened.readValue(QStringLiteral("k49"))), std::optional<QString>(QStringLiteral("5999")));
    }

    void closingNeitherBlocksNorDropsWaiters()
    {
        auto db = std::make_unique<ChatDatabase>(file("closing.sqlite"));
        // Opening is finished first, so the job below is what keeps the worker busy.
        runTask(db->ready());
        Gate busy;
        Gate closed;
        std::atomic<bool> running{false};
        // The job refers to busy and running on this stack frame, so the test must see it finished
        // before returning.
        auto job = db->run([&](ChatTransaction &) {
            running = true;
            busy.wait();
        });
        // Once the job is known to be running, the read started next has to queue behind it.
        QTRY_VERIFY(running);
        QString outcome;
        // Store and result are passed as parameters because a coroutine copies those into its
        // frame. Captures would live in the temporary lambda, which is gone before the coroutine
        // resumes.
        auto waiting = [](ChatDatabase *store, QString *outcome) -> QCoro::Task<> {
            try {
                co_await store->readValue(QStringLiteral("a"));
                *outcome = QStringLiteral("ran");
            } catch (const ApiException &e) {
                *outcome = e.code();
            }
        }(db.get(), &outcome);
        // Should closing wait for the busy job, this opens the door after three seconds.
        std::thread guard([&] {
            // Returns early once the test opens this gate after the timed reset, so a normal run
            // does not take the full three seconds.
            closed.waitFor(std::chrono::seconds(3));
            busy.open();
        });
        QElapsedTimer timer;
        timer.start();
        // Only the destruction is timed, with one job running and one waiting.
        db.reset();
        const qint64 took = timer.elapsed();
        closed.open();
        // After the join the busy gate is certainly open, so waiting for the job below cannot hang
        // on it.
        guard.join();
        // The limit of 1000 ms sits well below the guard's three seconds, so a destructor that
        // waited for the job would fail clearly instead of hanging.
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QTRY_COMPARE(outcome, QStringLiteral("STORE_CLOSED"));
        runTask(std::move(job)); // the job that was running finishes normally
    }

    // A watch holds the worker weakly: listening after the store is gone reports that.
    void watchOfAGoneStoreReportsClosed()
    {
        auto db = std::make_unique<ChatDatabase>(file("gone.sqlite"));
        // The watch is taken while the store exists and outlives it.
        const StoreWatch<std::optional<QString>> watch = db->watchValue(QStringLiteral("a"));
        db.reset();
        Collector<std::optional<QString>> collected;
        collected.listen(watch);
        QTRY_COMPARE(collected.errors, QStringList{"STORE_CLOSED"});
        // The error comes instead of a first value, not after one.
        QVERIFY(collected.values.isEmpty());
    }

    // Writes queued in one burst re-run a watch once, when the queue has drained.
    void burstOfWritesReQueriesOnce()
    {
        ChatDatabase db(file("burst.sqlite"));
        runTask(db.ready());
        // The query keeps its own shared pointer to the counter. It is atomic because the query
        // runs on the store's worker while the test reads and resets it.
        auto runs = std::make_shared<std::atomic<int>>(0);
        // The table named here decides which commits make the query run again.
        const StoreWatch<QStringList> watch = db.watch<QStringList>(TableKeyValues, [runs](ChatTransaction &t) {
            ++*runs;
            return t.valuesListWithPrefix(QStringLiteral("burst."));
        });
        Collector<QStringList> collected;
        collected.listen(watch);
        // The first result must be in before the worker is blocked, or its query would be counted
        // with the burst.
        QTRY_COMPARE(collected.values.size(), 1);
        Gate gate;
        // With the worker held at the gate, the ten writes pile up behind it and are all queued
        // when it opens.
        auto held = db.run([&gate](ChatTransaction &) { gate.wait(); });
        std::vector<QCoro::Task<>> writes;
        for (int i = 0; i < 10; ++i)
            writes.push_back(db.putValue(QStringLiteral("burst.%1").arg(i), QStringLiteral("v")));
        *runs = 0;
        gate.open();
        runTask(std::move(held));
        // Each write has its own task and finishes on its own, even though the watch is re-run for
        // the whole group.
        for (auto &write : writes)
            runTask(std::move(write));
        QTRY_COMPARE(collected.values.size(), 2);
        settle();
        // The counter was reset after the first query, so ten writes caused a single new one;
        // settling first leaves time for a surplus run to show.
        QCOMPARE(runs->load(), 1);
        QCOMPARE(collected.values.last().size(), 10);
        runTask(db.closed());
    }
};

// The main without GUI still creates a QCoreApplication, whose event loop the tests use to receive
// store results and watch deliveries.
QTEST_GUILESS_MAIN(TestChatStore)
#include "tst_chat_store.moc"
