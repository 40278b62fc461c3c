#pragma once

// Worker-side SQL layer of the chat store: one connection, used only on the store's
// worker thread.

#include "data/local/chat_database_rows.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

// The schema version a store file is brought to (SQLite's user version).
inline constexpr int kChatStoreSchemaVersion = 5;

class SqlConnection;

// A running statement; resets (and frees the cache slot) when it goes out of scope.
class SqlQuery {
public:
    SqlQuery(SqlConnection &connection, sqlite3_stmt *statement, bool cached);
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
    bool m_cached;
};

class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;

    // Opens the file and runs the create-or-upgrade sequence; throws ApiException.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    SqlQuery query(const std::string &sql);
    void exec(const char *sql);
    std::int64_t changes() const;

    // Inserts (or upserts on `conflictKey`) the given columns into `table`. The SQL text
    // is made of column names only; values are bound.
    void insert(const char *table, const SqlColumns &columns, const char *conflictKey = nullptr,
                bool updateOnConflict = true);
    // UPDATE table SET columns WHERE keyColumn = key.
    void update(const char *table, const SqlColumns &columns, const char *keyColumn, const SqlValue &key);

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
    void release(sqlite3_stmt *statement);
    void migrate();

    sqlite3 *m_db = nullptr;
    QString m_path;
    struct Cached {
        sqlite3_stmt *statement = nullptr;
        bool busy = false;
    };
    std::unordered_map<std::string, Cached> m_cache;
    std::unordered_map<sqlite3_stmt *, Cached *> m_byStatement;
    unsigned m_touched = 0;
    int m_depth = 0;
};

// The fixed column list that every entries read selects, in column order; readEntryRow
// reads it starting at `offset`.
extern const char *const kEntryColumns;
EntryRow readEntryRow(const SqlQuery &q, int offset = 0);
extern const char *const kConversationColumns;
ConversationRow readConversationRow(const SqlQuery &q, int offset = 0);

} // namespace velmora
