#include "data/local/chat_database_sql.h"

#include "core/api/api_exception.h"
#include "data/local/private_files.h"
#include "data/logging.h"

#include <QFile>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace velmora {

namespace {

// Column definitions, shared by CREATE TABLE and the ALTER TABLE upgrade steps.
#define VELMORA_MANUAL_UNREAD_COLUMN                                                                         \
    "\"manual_unread\" INTEGER NOT NULL DEFAULT 0 CHECK (\"manual_unread\" IN (0, 1))"

constexpr const char *kUnreadIndex = "CREATE INDEX entries_room_unread ON entries (room_id, unread)";
constexpr const char *kOrderIndex =
    "CREATE INDEX entries_room_order ON entries (room_id, timestamp, rank, sort_id)";

#define VELMORA_ENTRY_DEFINITION(column, member, type, definition) definition ", "
constexpr const char *kCreateEntries = "CREATE TABLE IF NOT EXISTS \"entries\" (" VELMORA_ENTRY_COLUMNS(
    VELMORA_ENTRY_DEFINITION) "PRIMARY KEY (\"entry_key\"))";
#undef VELMORA_ENTRY_DEFINITION

constexpr const char *kCreateConversations =
    "CREATE TABLE IF NOT EXISTS \"conversations\" ("
    "\"room_id\" INTEGER NOT NULL, "
    "\"unread\" INTEGER NOT NULL DEFAULT 0, " VELMORA_MANUAL_UNREAD_COLUMN ", "
    "\"mentioned\" INTEGER NOT NULL DEFAULT 0 CHECK (\"mentioned\" IN (0, 1)), "
    "\"latest_key\" TEXT NULL, "
    "\"hidden\" INTEGER NOT NULL DEFAULT 0 CHECK (\"hidden\" IN (0, 1)), "
    "\"cleared_at\" INTEGER NOT NULL DEFAULT 0, "
    "\"draft\" TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (\"room_id\"))";

constexpr const char *kCreateKeyValues =
    "CREATE TABLE IF NOT EXISTS \"key_values\" ("
    "\"name\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"name\"))";

// What a new file gets, in order.
constexpr const char *kCreateSteps[] = {kCreateEntries, kCreateConversations, kCreateKeyValues, kOrderIndex,
                                        kUnreadIndex};

// The upgrade steps, in the order they run: each runs for a file whose version is below
// its `below`.
struct UpgradeStep {
    int below;
    const char *sql;
};
constexpr UpgradeStep kUpgradeSteps[] = {
    {2, "ALTER TABLE entries ADD COLUMN " VELMORA_CARD_COLUMN},
    {4, "ALTER TABLE entries ADD COLUMN " VELMORA_ENCRYPTED_COLUMN},
    {3, "ALTER TABLE conversations ADD COLUMN " VELMORA_MANUAL_UNREAD_COLUMN},
    {5, "ALTER TABLE entries ADD COLUMN " VELMORA_UNREAD_COLUMN},
    {5, kUnreadIndex},
};

constexpr bool stepsReachSchemaVersion()
{
    for (const UpgradeStep &step : kUpgradeSteps)
        if (step.below > kChatStoreSchemaVersion)
            return false;
    return true;
}
static_assert(stepsReachSchemaVersion(), "an upgrade step is newer than the schema version");

} // namespace

// ", entry_key, room_id, …" without its first separator.
#define VELMORA_ENTRY_SELECTED(column, member, type, definition) ", " column
const char *const kEntryColumns = VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_SELECTED) + 2;
#undef VELMORA_ENTRY_SELECTED

const char *const kConversationColumns =
    "room_id, unread, manual_unread, mentioned, latest_key, hidden, cleared_at, draft";

namespace {

// The reader of a column's type.
void readColumn(const SqlQuery &q, int column, QString &out)
{
    out = q.text(column);
}
void readColumn(const SqlQuery &q, int column, std::int64_t &out)
{
    out = q.integer(column);
}
void readColumn(const SqlQuery &q, int column, bool &out)
{
    out = q.boolean(column);
}
void readColumn(const SqlQuery &q, int column, std::optional<QString> &out)
{
    out = q.optText(column);
}
void readColumn(const SqlQuery &q, int column, std::optional<std::int64_t> &out)
{
    out = q.optInteger(column);
}
void readColumn(const SqlQuery &q, int column, std::optional<bool> &out)
{
    out = q.optBoolean(column);
}

} // namespace

EntryRow readEntryRow(const SqlQuery &q, int o)
{
    EntryRow r;
    int column = o;
#define VELMORA_ENTRY_COLUMN_READ(name, member, type, definition) readColumn(q, column++, r.member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_COLUMN_READ)
#undef VELMORA_ENTRY_COLUMN_READ
    return r;
}

ConversationRow readConversationRow(const SqlQuery &q, int o)
{
    ConversationRow r;
    r.roomId = q.integer(o + 0);
    r.unread = q.integer(o + 1);
    r.manualUnread = q.boolean(o + 2);
    r.mentioned = q.boolean(o + 3);
    r.latestKey = q.optText(o + 4);
    r.hidden = q.boolean(o + 5);
    r.clearedAt = q.integer(o + 6);
    r.draft = q.text(o + 7);
    return r;
}

// ---- SqlStatement

SqlStatement::SqlStatement(std::string sql) : m_sql(std::move(sql))
{
    static std::atomic<std::size_t> next{0};
    m_id = next.fetch_add(1, std::memory_order_relaxed);
}

// ---- SqlQuery

SqlQuery::SqlQuery(SqlConnection &connection, sqlite3_stmt *statement, SqlSlot *slot)
    : m_connection(&connection), m_statement(statement), m_slot(slot)
{
}

SqlQuery::SqlQuery(SqlQuery &&other) noexcept
    : m_connection(other.m_connection), m_statement(other.m_statement), m_slot(other.m_slot)
{
    other.m_statement = nullptr;
}

SqlQuery::~SqlQuery()
{
    if (!m_statement)
        return;
    if (m_slot) {
        m_connection->release(m_statement, m_slot);
    } else {
        sqlite3_finalize(m_statement);
    }
}

SqlQuery &SqlQuery::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (auto *i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(m_statement, index, *i);
    } else {
        const QString &t = std::get<QString>(value);
        const QByteArray utf8 = t.toUtf8();
        rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        m_connection->fail(rc, "bind");
    return *this;
}

SqlQuery &SqlQuery::bind(std::initializer_list<SqlValue> values)
{
    int i = 1;
    for (const auto &v : values)
        bind(i++, v);
    return *this;
}

bool SqlQuery::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection->fail(rc, "step");
}

void SqlQuery::run()
{
    while (next()) {
    }
}

bool SqlQuery::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t SqlQuery::integer(int column) const
{
    if (isNull(column))
        throw ApiException(QStringLiteral("STORE_INVALID_DATA"),
                           QStringLiteral("NULL in NOT NULL column ") +
                               QString::fromUtf8(sqlite3_column_name(m_statement, column)));
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> SqlQuery::optInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_int64(m_statement, column);
}

std::optional<bool> SqlQuery::optBoolean(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_int64(m_statement, column) != 0;
}

QString SqlQuery::text(int column) const
{
    if (isNull(column))
        throw ApiException(QStringLiteral("STORE_INVALID_DATA"),
                           QStringLiteral("NULL in NOT NULL column ") +
                               QString::fromUtf8(sqlite3_column_name(m_statement, column)));
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_statement, column));
}

std::optional<QString> SqlQuery::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

// ---- SqlConnection

void chatStoreUpdateHook(void *self, int, const char *, const char *table, long long)
{
    auto *c = static_cast<SqlConnection *>(self);
    switch (table[0]) {
    case 'e':
        c->m_touched |= TableEntries;
        break;
    case 'c':
        c->m_touched |= TableConversations;
        break;
    case 'k':
        c->m_touched |= TableKeyValues;
        break;
    default:
        break;
    }
}

// Copies the write-ahead log back into the database file on a thread of its own, through a
// second connection. SQLite would do it inside the commit that fills the log, where its
// two fsyncs of the files are the larger part of a small transaction's time and the awaiting
// caller waits for them. A passive checkpoint never blocks the writer, and the writer starts
// the log over at its first commit after one has copied everything.
class WalCheckpointer {
public:
    // As many log pages as SQLite's own automatic checkpoint lets gather.
    static constexpr int kPages = 1000;
    // Where the writer checkpoints by itself after all.
    static constexpr int kWriterPages = 4 * kPages;
    // How far the log grows between two passes asked for while the writer keeps writing.
    static constexpr int kPagesBetween = kPages / 4;

    explicit WalCheckpointer(const QString &path) : m_path(path.toUtf8())
    {
        m_thread = std::thread([this] { loop(); });
    }
    ~WalCheckpointer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // The writer's thread, after a commit. False when this checkpointer cannot work, so
    // that the writer checkpoints by itself.
    bool request()
    {
        if (m_failed.load(std::memory_order_relaxed))
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_requested = true;
        }
        m_wake.notify_one();
        return true;
    }

private:
    void loop()
    {
        sqlite3 *db = nullptr;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_requested; });
                if (m_stop)
                    break;
                m_requested = false;
            }
            if (!db && !openConnection(db))
                break;
            // Busy only while another checkpoint runs; the next request tries again.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        if (db)
            sqlite3_close_v2(db);
    }

    bool openConnection(sqlite3 *&db)
    {
        if (sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        qCWarning(lcData) << "chat store checkpoints stay with the writer: no second connection";
        sqlite3_close_v2(db);
        db = nullptr;
        m_failed.store(true, std::memory_order_relaxed);
        return false;
    }

    QByteArray m_path;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
};

int chatStoreWalHook(void *context, sqlite3 *db, const char *, int pages)
{
    auto *connection = static_cast<SqlConnection *>(context);
    if (pages < connection->m_checkpointAsked)
        connection->m_checkpointAsked = 0; // the log started over
    if (pages < WalCheckpointer::kPages)
        return SQLITE_OK;
    // The log starts over only once a checkpoint has caught up with the writer; a writer
    // that never pauses is folded back here, as SQLite itself would, so the log stays bounded.
    if (pages >= WalCheckpointer::kWriterPages || !connection->m_checkpointer) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    // A pass costs its two fsyncs however few pages it copies: while the writer goes on, the
    // next one waits until the log has grown by a good part again, instead of one per commit.
    if (connection->m_checkpointAsked && pages - connection->m_checkpointAsked < WalCheckpointer::kPagesBetween)
        return SQLITE_OK;
    connection->m_checkpointAsked = pages;
    if (!connection->m_checkpointer->request())
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

SqlConnection::SqlConnection() = default;

SqlConnection::~SqlConnection()
{
    close();
}

void SqlConnection::fail(int rc, const char *what) const
{
    const int primary = rc & 0xff;
    const QString detail =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    qCWarning(lcData) << "chat store" << what << "failed, code" << rc;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw ApiException(
            QStringLiteral("STORE_CORRUPT"),
            QStringLiteral("The chat store file is damaged or not a database (%1): %2").arg(m_path, detail));
    if (primary == SQLITE_CONSTRAINT)
        throw ApiException(QStringLiteral("STORE_INVALID_DATA"), detail);
    throw ApiException(QStringLiteral("STORE_SQL_FAILED"),
                       QStringLiteral("Chat store %1 failed: %2").arg(QLatin1String(what), detail));
}

void SqlConnection::open(const QString &path)
{
    m_path = path;
    // SQLite gives the WAL and shared-memory files the mode of the database file: a new
    // file starts owner-only, and an older one is made so.
    {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            created.setPermissions(kPrivateFile);
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        makePrivateFile(path + QLatin1String(suffix));
    const QByteArray file = path.toUtf8();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString detail =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (db)
            sqlite3_close(db);
        qCWarning(lcData) << "chat store open failed, code" << rc;
        throw ApiException(QStringLiteral("STORE_OPEN_FAILED"),
                           QStringLiteral("The chat store could not be opened (%1): %2").arg(path, detail));
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    try {
        migrate();
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        exec("UPDATE entries SET delivery = 'failed' WHERE delivery = 'sending'");
    } catch (...) {
        close();
        throw;
    }
    sqlite3_update_hook(m_db, &chatStoreUpdateHook, this);
    // In place of SQLite's automatic checkpoint, which runs inside a commit.
    m_checkpointer = std::make_unique<WalCheckpointer>(path);
    m_checkpointAsked = 0;
    sqlite3_wal_hook(m_db, &chatStoreWalHook, this);
    m_touched = 0;
}

void SqlConnection::migrate()
{
    std::int64_t version = 0;
    {
        auto q = query("PRAGMA user_version");
        if (q.next())
            version = q.integer(0);
    }
    if (version >= kChatStoreSchemaVersion)
        return;
    // The whole step runs in one transaction: a failure leaves the file at its old version.
    begin();
    try {
        if (version == 0) {
            for (const char *sql : kCreateSteps)
                exec(sql);
        } else {
            for (const UpgradeStep &step : kUpgradeSteps)
                if (version < step.below)
                    exec(step.sql);
        }
        exec(("PRAGMA user_version = " + std::to_string(kChatStoreSchemaVersion)).c_str());
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

void SqlConnection::close()
{
    // First, so that this connection is the last: closing, it checkpoints and removes the log.
    m_checkpointer.reset();
    for (auto &[sql, slot] : m_cache)
        sqlite3_finalize(slot->statement);
    m_cache.clear();
    m_byId.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

SqlSlot &SqlConnection::slotFor(const std::string &sql)
{
    auto &slot = m_cache[sql];
    if (!slot) {
        sqlite3_stmt *statement = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, nullptr);
        if (rc != SQLITE_OK) {
            m_cache.erase(sql);
            fail(rc, "prepare");
        }
        slot = std::make_unique<SqlSlot>();
        slot->statement = statement;
    }
    return *slot;
}

SqlQuery SqlConnection::use(SqlSlot &slot)
{
    if (!slot.busy) {
        slot.busy = true;
        return SqlQuery(*this, slot.statement, &slot);
    }
    // The cached one is in use by an outer read: use a one-off.
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sqlite3_sql(slot.statement), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, "prepare");
    return SqlQuery(*this, statement, nullptr);
}

void SqlConnection::refuse() const
{
    if (!m_db)
        throw ApiException(QStringLiteral("STORE_CLOSED"), QStringLiteral("The chat store is closed"));
    throw ApiException(QStringLiteral("STORE_SQL_FAILED"),
                       QStringLiteral("Chat store transaction failed: it was rolled back"));
}

SqlQuery SqlConnection::query(const std::string &sql)
{
    if (!m_db || m_aborted) [[unlikely]]
        refuse();
    return use(slotFor(sql));
}

SqlQuery SqlConnection::query(const SqlStatement &statement)
{
    if (!m_db || m_aborted) [[unlikely]]
        refuse();
    const std::size_t id = statement.id();
    if (id >= m_byId.size())
        m_byId.resize(id + 1, nullptr);
    SqlSlot *&slot = m_byId[id];
    if (!slot)
        slot = &slotFor(statement.sql());
    return use(*slot);
}

void SqlConnection::release(sqlite3_stmt *statement, SqlSlot *slot)
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    slot->busy = false;
}

void SqlConnection::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(rc, "statement");
}

std::int64_t SqlConnection::changes() const
{
    return sqlite3_changes64(m_db);
}

void SqlConnection::insert(const char *table, const SqlColumns &columns, const char *conflictKey,
                           bool updateOnConflict)
{
    // The statement is found by its shape (the name pointers), not by building its text.
    std::string shape;
    shape.reserve((columns.size() + 3) * sizeof(const char *));
    auto addName = [&shape](const char *name) {
        shape.append(reinterpret_cast<const char *>(&name), sizeof name);
    };
    addName(table);
    addName(conflictKey);
    shape.push_back(updateOnConflict ? '1' : '0');
    for (const auto &c : columns)
        addName(c.name);
    auto &statement = m_insertStatements[shape];
    if (!statement)
        statement = std::make_unique<SqlStatement>(insertSql(table, columns, conflictKey, updateOnConflict));
    auto q = query(*statement);
    int i = 1;
    for (const auto &c : columns)
        q.bind(i++, c.value);
    q.run();
}

std::string SqlConnection::insertSql(const char *table, const SqlColumns &columns, const char *conflictKey,
                                     bool updateOnConflict)
{
    std::string sql = std::string("INSERT INTO ") + table + " (";
    std::string values;
    std::string updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            sql += ", ";
            values += ", ";
        }
        sql += columns[i].name;
        values += '?';
        if (conflictKey && std::strcmp(columns[i].name, conflictKey) != 0) {
            if (!updates.empty())
                updates += ", ";
            updates += std::string(columns[i].name) + " = excluded." + columns[i].name;
        }
    }
    if (columns.empty())
        sql = std::string("INSERT INTO ") + table + " DEFAULT VALUES";
    else
        sql += ") VALUES (" + values + ")";
    if (conflictKey) {
        sql += std::string(" ON CONFLICT(") + conflictKey + ") DO ";
        sql += updateOnConflict && !updates.empty() ? "UPDATE SET " + updates : std::string("NOTHING");
    }
    return sql;
}

void SqlConnection::update(const char *table, const SqlColumns &columns, const char *keyColumn,
                           const SqlValue &key)
{
    if (columns.empty())
        return;
    std::string sql = std::string("UPDATE ") + table + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += std::string(columns[i].name) + " = ?";
    }
    sql += std::string(" WHERE ") + keyColumn + " = ?";
    auto q = query(sql);
    int i = 1;
    for (const auto &c : columns)
        q.bind(i++, c.value);
    q.bind(i, key);
    q.run();
}

// BEGIN and COMMIT run as cached statements: every store transaction uses them. A
// transaction begun inside another is a savepoint of it: its rollback undoes only its own
// writes and leaves the outer transaction to its owner. The writer lock is taken at the
// start, where SQLite still waits for it: a transaction that read first and then finds the
// lock held for a moment (the checkpointer's connection rebuilding the log index after a
// torn read) would fail with "database is locked" at once. This connection is the only
// writer, so holding the lock from the start keeps no one waiting.
void SqlConnection::begin()
{
    static const SqlStatement begin("BEGIN IMMEDIATE");
    static const SqlStatement savepoint("SAVEPOINT nested");
    query(m_depth == 0 ? begin : savepoint).run();
    ++m_depth;
}

void SqlConnection::commit()
{
    static const SqlStatement commit("COMMIT");
    static const SqlStatement release("RELEASE nested");
    // On failure the depth stays, so rollback() ends this level.
    query(m_depth == 1 ? commit : release).run();
    --m_depth;
}

void SqlConnection::rollback()
{
    if (m_depth > 1) {
        --m_depth;
        // Tables the savepoint wrote stay marked: at worst a watch re-queries once more.
        if (!m_aborted &&
            sqlite3_exec(m_db, "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
        // The savepoint could not be undone alone (SQLite may have ended the whole
        // transaction after an I/O error): everything goes, and the outer levels may run
        // no statement until they have rolled back too, so nothing lands outside a
        // transaction.
        m_aborted = true;
    } else {
        m_depth = 0;
        m_aborted = false;
    }
    m_touched = 0;
    // A failed COMMIT (busy, I/O) may leave the transaction open: end it in every case.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

unsigned SqlConnection::takeTouched()
{
    const unsigned t = m_touched;
    m_touched = 0;
    return t;
}

} // namespace velmora
