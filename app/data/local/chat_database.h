#pragma once

#include "data/chat_models.h"
#include "data/local/chat_database_rows.h"
#include "data/local/store_worker.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace velmora {

class SqlConnection;
class SqlQuery;

// How putEntry stored a received entry.
struct PutResult {
    ChatEntry entry;
    bool inserted = false;
    bool ignored = false;
    bool unread = false;
    // The recalled entry's file when no other row uses it.
    std::optional<QString> releasedPath;
};

// What clearRoom removed; the caller deletes the files (each once, and only those no other
// row uses) and the per-message values.
struct ClearedRoom {
    QStringList attachments;
    QStringList clientMessageIds;
    QList<std::int64_t> messageIds;
};

// A position in a room: (timestamp, rank, sortId).
struct EntryAnchor {
    std::int64_t timestamp = 0;
    std::int64_t rank = 0;
    std::int64_t sortId = 0;
};

struct ConversationSummary {
    std::int64_t roomId = 0;
    std::int64_t unread = 0;
    bool manualUnread = false;
    bool mentioned = false;
    std::optional<ChatEntry> latest;
    bool hidden = false;
    QString draft;
    bool operator==(const ConversationSummary &) const = default;
};

struct EntrySearch {
    QString text;
    std::optional<QString> kind;
    std::optional<std::int64_t> sender;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> until;
    int limit = 50;
    int offset = 0;
};

// The row of an entry, every column present (a null NULL-able column writes NULL);
// `unread` and `rowid` stay absent.
EntriesCompanion toCompanion(const ChatEntry &entry);

// Escapes text for LIKE ... ESCAPE '\': backslash first, then "%", then "_".
QString escapeLike(const QString &text);

// Deletes a file released by the store (recall, delete, clear) only when its canonical
// path lies inside the account folder; false when it was left alone.
bool deleteReleasedFile(const QString &accountFolder, const QString &path);

// The synchronous operations of the store, usable only on its worker inside a job
// (see ChatDatabase::transaction). Each member is one step of a larger operation.
class ChatTransaction {
public:
    explicit ChatTransaction(SqlConnection &connection) : m_sql(connection) {}
    SqlConnection &sql() { return m_sql; }

    // Runs `fn` as a transaction of its own, nested in the one it runs in (a savepoint):
    // when it throws, only its own writes are undone and the error goes on.
    template <typename F> auto nested(F &&fn) -> std::invoke_result_t<F, ChatTransaction &>
    {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, ChatTransaction &>>) {
                fn(*this);
                commit();
            } else {
                auto result = fn(*this);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // key_values
    std::optional<QString> readValue(const QString &name);
    void putValue(const QString &name, const QString &value);
    void deleteValue(const QString &name);
    QMap<QString, QString> valuesWithPrefix(const QString &prefix);
    QStringList valuesListWithPrefix(const QString &prefix);

    // Raw rows
    void insertEntry(const EntriesCompanion &row);
    void upsertEntryRow(const EntryRow &row);
    void upsertEntry(const EntriesCompanion &row);
    std::optional<EntryRow> entryRow(const QString &entryKey);

    // entries
    static ChatEntry toEntry(const EntryRow &row);
    std::optional<ChatEntry> entryByKey(const QString &entryKey);
    PutResult putEntry(const ChatEntry &entry, bool own, bool read,
                       std::optional<std::int64_t> me = std::nullopt, bool mentioned = false);
    void addLocalEntry(const ChatEntry &entry);
    void setDelivery(const QString &entryKey, Delivery delivery,
                     const std::optional<QString> &error = std::nullopt);
    void setLocalPath(const QString &entryKey, const std::optional<QString> &path);
    bool markPlayed(const QString &entryKey);
    // The deleted entry's local path, none when it had none or another row still uses it.
    std::optional<QString> deleteEntry(const QString &entryKey, std::int64_t me);
    void replaceSealed(const ChatEntry &entry);
    // Whether any row of any room has this local path (forwards and imports share files).
    bool isPathInUse(const QString &path);

    // conversations and unread state
    ConversationRow conversationRow(std::int64_t roomId);
    void putConversation(const ConversationRow &row);
    std::int64_t readMarker(std::int64_t roomId);
    bool applyReadThrough(std::int64_t roomId, std::int64_t messageId, std::int64_t me);
    bool recountUnread(std::int64_t roomId, std::optional<std::int64_t> me);
    void classifyUnread(std::int64_t roomId, std::int64_t me);
    void markRoomRead(std::int64_t roomId);
    std::int64_t readableThrough(std::int64_t roomId);
    bool hasSealedAfter(std::int64_t roomId, std::int64_t messageId);
    void refreshLatest(std::int64_t roomId);
    void saveDraft(std::int64_t roomId, const QString &draft);
    ClearedRoom clearRoom(std::int64_t roomId, std::optional<std::int64_t> through);
    void hideConversation(std::int64_t roomId);
    void markUnread(std::int64_t roomId);
    QList<std::int64_t> conversationRoomIds();

    // queries
    QList<ChatEntry> latestEntries(std::int64_t roomId, int limit);
    QList<ChatEntry> entriesUpTo(std::int64_t roomId, const EntryAnchor &anchor, int limit);
    QList<ChatEntry> entriesAfter(std::int64_t roomId, const EntryAnchor &anchor, int limit);
    QList<ConversationSummary> summaries();
    QList<ChatEntry> searchEntries(std::int64_t roomId, const EntrySearch &search);
    QList<ChatEntry> searchAllText(const QString &text);
    QList<ChatEntry> recentMedia(std::int64_t roomId);
    QList<ChatEntry> unsentEntries(std::int64_t roomId);

private:
    void begin();
    void commit();
    void rollback();
    QList<ChatEntry> entries(SqlQuery &q);
    SqlConnection &m_sql;
};


// The store's awaited operations that are one step of ChatTransaction on the worker, by
// table, each line X(how, (result), name, step, (parameters), (arguments)): `name` runs
// ChatTransaction::`step` with the arguments, as one transaction, as single statements, or in
// the background (single statements whose caller goes on without looking for the result).
#define VELMORA_KEY_VALUE_STEPS(X)                                                                          \
    X(Statement, (void), putValue, putValue, (QString name, QString value), (name, value))                  \
    /* The same write for a caller that nothing waits on (a background save). */                           \
    X(Background, (void), putValueInBackground, putValue, (QString name, QString value), (name, value))     \
    X(Statement, (std::optional<QString>), readValue, readValue, (QString name), (name))                    \
    X(Statement, (void), deleteValue, deleteValue, (QString name), (name))                                  \
    X(Statement, (QMap<QString, QString>), valuesWithPrefix, valuesWithPrefix, (QString prefix), (prefix))

#define VELMORA_ENTRY_STEPS(X)                                                                              \
    X(Statement, (void), upsertEntryRow, upsertEntryRow, (EntryRow row), (row))                             \
    X(Statement, (std::optional<EntryRow>), entryRow, entryRow, (QString entryKey), (entryKey))             \
    X(Statement, (std::optional<ChatEntry>), entryByKey, entryByKey, (QString entryKey), (entryKey))        \
    X(Transaction, (PutResult), putEntry, putEntry,                                                         \
      (ChatEntry entry, bool own, bool read, std::optional<std::int64_t> me = std::nullopt,                  \
       bool mentioned = false),                                                                             \
      (entry, own, read, me, mentioned))                                                                    \
    X(Transaction, (void), addLocalEntry, addLocalEntry, (ChatEntry entry), (entry))                        \
    X(Statement, (void), setDelivery, setDelivery,                                                          \
      (QString entryKey, Delivery delivery, std::optional<QString> error = std::nullopt),                   \
      (entryKey, delivery, error))                                                                          \
    X(Statement, (void), setLocalPath, setLocalPath, (QString entryKey, std::optional<QString> path),       \
      (entryKey, path))                                                                                     \
    X(Statement, (bool), markPlayed, markPlayed, (QString entryKey), (entryKey))                            \
    X(Transaction, (std::optional<QString>), deleteEntry, deleteEntry, (QString entryKey, std::int64_t me), \
      (entryKey, me))                                                                                       \
    X(Statement, (void), replaceSealed, replaceSealed, (ChatEntry entry), (entry))

#define VELMORA_CONVERSATION_STEPS(X)                                                                       \
    X(Statement, (ConversationRow), conversationRow, conversationRow, (std::int64_t roomId), (roomId))      \
    /* Upserts the whole row; a null latestKey is written as NULL. */                                       \
    X(Transaction, (void), putConversation, putConversation, (ConversationRow row), (row))                  \
    X(Statement, (std::int64_t), readMarker, readMarker, (std::int64_t roomId), (roomId))                   \
    X(Transaction, (bool), applyReadThrough, applyReadThrough,                                              \
      (std::int64_t roomId, std::int64_t messageId, std::int64_t me), (roomId, messageId, me))              \
    X(Transaction, (bool), recountUnread, recountUnread, (std::int64_t roomId, std::optional<std::int64_t> me), \
      (roomId, me))                                                                                         \
    X(Transaction, (void), classifyUnread, classifyUnread, (std::int64_t roomId, std::int64_t me), (roomId, me)) \
    X(Transaction, (void), markRoomRead, markRoomRead, (std::int64_t roomId), (roomId))                     \
    X(Transaction, (std::int64_t), readableThrough, readableThrough, (std::int64_t roomId), (roomId))       \
    X(Statement, (bool), hasSealedAfter, hasSealedAfter, (std::int64_t roomId, std::int64_t messageId),     \
      (roomId, messageId))                                                                                  \
    X(Transaction, (void), refreshLatest, refreshLatest, (std::int64_t roomId), (roomId))                   \
    X(Transaction, (void), saveDraft, saveDraft, (std::int64_t roomId, QString draft), (roomId, draft))     \
    X(Transaction, (ClearedRoom), clearRoom, clearRoom,                                                     \
      (std::int64_t roomId, std::optional<std::int64_t> through = std::nullopt), (roomId, through))         \
    X(Transaction, (void), hideConversation, hideConversation, (std::int64_t roomId), (roomId))             \
    X(Transaction, (void), markUnread, markUnread, (std::int64_t roomId), (roomId))

#define VELMORA_QUERY_STEPS(X)                                                                              \
    X(Statement, (QList<ChatEntry>), searchEntries, searchEntries,                                          \
      (std::int64_t roomId, EntrySearch search = {}), (roomId, search))                                     \
    X(Statement, (QList<ChatEntry>), searchAllText, searchAllText, (QString text), (text))                  \
    X(Statement, (QList<ChatEntry>), recentMedia, recentMedia, (std::int64_t roomId), (roomId))             \
    X(Statement, (QList<ChatEntry>), unsentEntries, unsentEntries, (std::int64_t roomId), (roomId))

#define VELMORA_STORE_UNWRAP(...) __VA_ARGS__
// The parameters are the coroutine's own copies, alive until the step has run.
#define VELMORA_STORE_STEP(how, result, name, step, parameters, arguments)                                  \
    QCoro::Task<VELMORA_STORE_UNWRAP result> name parameters                                                \
    {                                                                                                       \
        co_return co_await m_store.submit([&](ChatTransaction &t) { return t.step arguments; },            \
                                          chatstore::How::how);                                             \
    }

// The account's local chat store: one SQLite file, one connection on a dedicated worker
// thread. Operations are awaited from the thread that created the store.
class ChatDatabase : public QObject {
    Q_OBJECT
public:
    // Starts the worker and the open sequence; an opening error reaches the first user.
    explicit ChatDatabase(const QString &path, QObject *parent = nullptr);
    ~ChatDatabase() override;

    const QString &path() const { return m_path; }
    // Stops taking work without waiting: the job that is running finishes, queued and later
    // operations fail with "STORE_CLOSED", and the worker closes the file in the background.
    void close();
    // close(), then completes once the worker has closed the file.
    QCoro::Task<> closed();

    // Completes once the file is open; throws the opening error.
    QCoro::Task<> ready();
    // How many times the watched queries of this store have run so far (each listen's first
    // run included): what a forgotten watch costs shows up here.
    quint64 watchRuns() const;

    // Runs `fn` on the worker as one SQL transaction (rolled back when it throws).
    template <typename F> auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
    {
        return m_store.submit(std::move(fn), chatstore::How::Transaction);
    }
    // `transaction` for a write whose caller goes on without waiting for it: the worker may
    // hold it a moment so that it commits together with the next transaction. Later
    // operations see its writes; only the caller's own continuation waits for its result.
    template <typename F> auto transactionBehind(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
    {
        return m_store.submit(std::move(fn), chatstore::How::Behind);
    }
    // Runs `fn` on the worker without an enclosing transaction (single statements).
    template <typename F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
    {
        return m_store.submit(std::move(fn), chatstore::How::Statement);
    }

    // A watched query over the given tables (ChatTable bits).
    template <typename T> StoreWatch<T> watch(unsigned tables, std::function<T(ChatTransaction &)> query) const
    {
        return m_store.watch<T>(tables, std::move(query));
    }

    // key_values
    VELMORA_KEY_VALUE_STEPS(VELMORA_STORE_STEP)
    StoreWatch<std::optional<QString>> watchValue(QString name);
    StoreWatch<QStringList> watchValuesWithPrefix(QString prefix);

    // entries
    // Checked before any SQL runs.
    QCoro::Task<> insertEntry(EntriesCompanion row);
    VELMORA_ENTRY_STEPS(VELMORA_STORE_STEP)

    // conversations and unread state
    VELMORA_CONVERSATION_STEPS(VELMORA_STORE_STEP)
    // Room by room, each in its own transaction.
    QCoro::Task<> reconcileUnread(std::int64_t me);

    // queries and watches
    VELMORA_QUERY_STEPS(VELMORA_STORE_STEP)
    StoreWatch<QList<ChatEntry>> watchLatestEntries(std::int64_t roomId, int limit);
    StoreWatch<QList<ChatEntry>> watchEntriesUpTo(std::int64_t roomId, EntryAnchor anchor, int limit);
    StoreWatch<QList<ChatEntry>> watchEntriesAfter(std::int64_t roomId, EntryAnchor anchor, int limit);
    StoreWatch<QList<ConversationSummary>> watchSummaries();

private:
    QString m_path;
    StoreWorker m_store;
};

} // namespace velmora
