#pragma once

// Worker-side SQL layer of the chat store: one connection, used only on the store's
// worker thread.

#include "data/local/chat_database_rows.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

// The schema version a store file is brought to (SQLite's user version).
inline constexpr int kChatStoreSchemaVersion = 5;

class SqlConnection;

// One prepared statement of a connection's cache.
struct SqlSlot {
    sqlite3_stmt *statement = nullptr;
    bool busy = false;
};

// A fixed SQL text, prepared once per connection and found again without hashing its
// text: keep it as a static where it is used.
class SqlStatement {
public:
    explicit SqlStatement(std::string sql);
    const std::string &sql() const { return m_sql; }
    std::size_t id() const { return m_id; }

private:
    std::string m_sql;
    std::size_t m_id;
};

// The SqlStatement of a fixed text, made once where it is used.
#define VELMORA_SQL(text)                                                                                     \
    ([]() -> const ::velmora::SqlStatement & {                                                               \
        static const ::velmora::SqlStatement statement(text);                                               \
        return statement;                                                                                    \
    }())

// A running statement; resets (and frees the cache slot) when it goes out of scope.
class SqlQuery {
public:
    SqlQuery(SqlConnection &connection, sqlite3_stmt *statement, SqlSlot *slot);
    SqlQuery(SqlQuery &&other) noexcept;
    SqlQuery(const SqlQuery &) = delete;
    ~SqlQuery();

    SqlQuery &bind(int index, const SqlValue &value);
    SqlQuery &bind(std::initializer_list<SqlValue> values);
    // Steps once; true while there is a row.
    bool next();
    // Runs to completion (for writes).
    void run();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optInteger(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    std::optional<bool> optBoolean(int column) const;
    QString text(int column) const;
    std::optional<QString> optText(int column) const;

private:
    SqlConnection *m_connection;
    sqlite3_stmt *m_statement;
    SqlSlot *m_slot; // none for a one-off statement
};

class WalCheckpointer;

class SqlConnection {
public:
    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;

    // Opens the file and runs the create-or-upgrade sequence; throws ApiException.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    SqlQuery query(const std::string &sql);
    SqlQuery query(const SqlStatement &statement);
    void exec(const char *sql);
    std::int64_t changes() const;

    // Inserts (or upserts on `conflictKey`) the given columns into `table`. The SQL text
    // is made of column names only; values are bound.
    void insert(const char *table, const SqlColumns &columns, const char *conflictKey = nullptr,
                bool updateOnConflict = true);
    // UPDATE table SET columns WHERE keyColumn = key.
    void update(const char *table, const SqlColumns &columns, const char *keyColumn, const SqlValue &key);

    // Transactions nest: one begun inside another is a savepoint of it.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // Tables written since the last take; cleared on rollback.
    unsigned takeTouched();
    [[noreturn]] void fail(int rc, const char *what) const;
    sqlite3 *handle() const { return m_db; }

private:
    friend class SqlQuery;
    friend void chatStoreUpdateHook(void *, int, const char *, const char *, long long);
    void release(sqlite3_stmt *statement, SqlSlot *slot);
    static std::string insertSql(const char *table, const SqlColumns &columns, const char *conflictKey,
                                 bool updateOnConflict);
    void migrate();
    [[noreturn]] void refuse() const;
    SqlSlot &slotFor(const std::string &sql);
    SqlQuery use(SqlSlot &slot);

    friend int chatStoreWalHook(void *, sqlite3 *, const char *, int);

    sqlite3 *m_db = nullptr;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    QString m_path;
    std::unordered_map<std::string, std::unique_ptr<SqlSlot>> m_cache;
    std::vector<SqlSlot *> m_byId; // by SqlStatement::id
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> m_insertStatements;
    unsigned m_touched = 0;
    int m_depth = 0;
    bool m_aborted = false; // an inner level's rollback ended the whole transaction
    int m_checkpointAsked = 0; // the log's length when a checkpoint was last asked for
};

// The fixed column list that every entries read selects, in column order; readEntryRow
// reads it starting at `offset`.
extern const char *const kEntryColumns;
EntryRow readEntryRow(const SqlQuery &q, int offset = 0);
// The start of every entries read, and the orders its windows and latest entries come in;
// a time beyond the year 9999 sorts after every showable one.
inline const std::string kSelectEntries = std::string("SELECT ") + kEntryColumns + " FROM entries ";
inline constexpr const char *kNewestFirst = " ORDER BY timestamp DESC, rank DESC, sort_id DESC";
inline constexpr const char *kOldestFirst = " ORDER BY timestamp ASC, rank ASC, sort_id ASC";
inline constexpr const char *kShowableFirst = " ORDER BY (timestamp BETWEEN 0 AND 253402300799) DESC,"
                                              " timestamp DESC, rank DESC, sort_id DESC";
extern const char *const kConversationColumns;
ConversationRow readConversationRow(const SqlQuery &q, int offset = 0);

} // namespace velmora
