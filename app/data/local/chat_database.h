#pragma once

#include "core/state/stream.h"
#include "data/chat_models.h"
#include "data/local/chat_database_rows.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace velmora {

class SqlConnection;
class SqlQuery;
class ChatDatabase;
class ChatTransaction;

namespace chatstore {
class Worker;

// A type-erased watched query: runs on the worker, delivers on the owner's thread.
struct WatchQuery {
    unsigned tables = 0;
    std::function<std::shared_ptr<const void>(ChatTransaction &)> query;
    std::function<bool(const void *, const void *)> same;
};
} // namespace chatstore

// How putEntry stored a received entry.
struct PutResult {
    ChatEntry entry;
    bool inserted = false;
    bool ignored = false;
    bool unread = false;
    std::optional<QString> releasedPath;
};

// What clearRoom removed; the caller deletes the files and the per-message values.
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
    std::optional<QString> deleteEntry(const QString &entryKey, std::int64_t me);
    void replaceSealed(const ChatEntry &entry);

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
    QList<ChatEntry> undeliveredEntries(std::int64_t roomId);

private:
    QList<ChatEntry> entries(SqlQuery &q);
    SqlConnection &m_sql;
};

// Cancels its watch when destroyed.
class StoreSubscription {
public:
    StoreSubscription() = default;
    StoreSubscription(std::shared_ptr<chatstore::Worker> worker, quint64 id, std::shared_ptr<bool> alive);
    StoreSubscription(StoreSubscription &&other) noexcept;
    StoreSubscription &operator=(StoreSubscription &&other) noexcept;
    StoreSubscription(const StoreSubscription &) = delete;
    ~StoreSubscription();
    void cancel();
    bool isActive() const { return m_alive && *m_alive; }

private:
    std::weak_ptr<chatstore::Worker> m_worker;
    quint64 m_id = 0;
    std::shared_ptr<bool> m_alive;
};

// A watched query: each listen() emits the current result, then a new result after
// every committed write to a table the query reads, only when it changed.
template <typename T> class StoreWatch {
public:
    using Data = std::function<void(const T &)>;
    using Error = std::function<void(std::exception_ptr)>;

    StoreWatch(ChatDatabase *db, unsigned tables, std::function<T(ChatTransaction &)> query)
        : m_db(db), m_tables(tables), m_query(std::move(query))
    {
    }

    StoreSubscription listen(Data onData, Error onError = {}) const;

    // The same watch as a cold stream of the state layer: one query per listener.
    Stream<T> stream() const
    {
        const StoreWatch self = *this;
        return Stream<T>([self](typename Stream<T>::Handlers handlers) {
            auto subscription =
                std::make_shared<StoreSubscription>(self.listen(handlers.onData, handlers.onError));
            return Subscription([subscription] { subscription->cancel(); });
        });
    }

private:
    ChatDatabase *m_db;
    unsigned m_tables;
    std::function<T(ChatTransaction &)> m_query;
};

// The account's local chat store: one SQLite file, one connection on a dedicated worker
// thread. Operations are awaited from the thread that created the store.
class ChatDatabase : public QObject {
    Q_OBJECT
public:
    // Starts the worker and the open sequence; an opening error reaches the first user.
    explicit ChatDatabase(const QString &path, QObject *parent = nullptr);
    ~ChatDatabase() override;

    const QString &path() const { return m_path; }
    // Lets pending work finish, then stops the worker. Later operations fail.
    void close();

    // Completes once the file is open; throws the opening error.
    QCoro::Task<> ready();

    // Runs `fn` on the worker as one SQL transaction (rolled back when it throws).
    template <typename F> auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>;
    // Runs `fn` on the worker without an enclosing transaction (single statements).
    template <typename F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>;

    // key_values
    QCoro::Task<> putValue(QString name, QString value);
    QCoro::Task<std::optional<QString>> readValue(QString name);
    QCoro::Task<> deleteValue(QString name);
    QCoro::Task<QMap<QString, QString>> valuesWithPrefix(QString prefix);
    StoreWatch<std::optional<QString>> watchValue(QString name);
    StoreWatch<QStringList> watchValuesWithPrefix(QString prefix);

    // Raw rows (checked before any SQL runs)
    QCoro::Task<> insertEntry(EntriesCompanion row);
    QCoro::Task<> upsertEntryRow(EntryRow row);
    QCoro::Task<std::optional<EntryRow>> entryRow(QString entryKey);

    // entries
    static ChatEntry toEntry(const EntryRow &row) { return ChatTransaction::toEntry(row); }
    QCoro::Task<std::optional<ChatEntry>> entryByKey(QString entryKey);
    QCoro::Task<PutResult> putEntry(ChatEntry entry, bool own, bool read,
                                    std::optional<std::int64_t> me = std::nullopt, bool mentioned = false);
    QCoro::Task<> addLocalEntry(ChatEntry entry);
    QCoro::Task<> setDelivery(QString entryKey, Delivery delivery,
                              std::optional<QString> error = std::nullopt);
    QCoro::Task<> setLocalPath(QString entryKey, std::optional<QString> path);
    QCoro::Task<bool> markPlayed(QString entryKey);
    QCoro::Task<std::optional<QString>> deleteEntry(QString entryKey, std::int64_t me);
    QCoro::Task<> replaceSealed(ChatEntry entry);

    // conversations and unread state (each one transaction)
    QCoro::Task<ConversationRow> conversationRow(std::int64_t roomId);
    // Upserts the whole row; a null latestKey is written as NULL.
    QCoro::Task<> putConversation(ConversationRow row);
    QCoro::Task<std::int64_t> readMarker(std::int64_t roomId);
    QCoro::Task<bool> applyReadThrough(std::int64_t roomId, std::int64_t messageId, std::int64_t me);
    QCoro::Task<bool> recountUnread(std::int64_t roomId, std::optional<std::int64_t> me);
    QCoro::Task<> classifyUnread(std::int64_t roomId, std::int64_t me);
    QCoro::Task<> markRoomRead(std::int64_t roomId);
    QCoro::Task<std::int64_t> readableThrough(std::int64_t roomId);
    QCoro::Task<bool> hasSealedAfter(std::int64_t roomId, std::int64_t messageId);
    QCoro::Task<> refreshLatest(std::int64_t roomId);
    QCoro::Task<> saveDraft(std::int64_t roomId, QString draft);
    QCoro::Task<ClearedRoom> clearRoom(std::int64_t roomId,
                                       std::optional<std::int64_t> through = std::nullopt);
    QCoro::Task<> hideConversation(std::int64_t roomId);
    QCoro::Task<> markUnread(std::int64_t roomId);
    // Room by room, each in its own transaction.
    QCoro::Task<> reconcileUnread(std::int64_t me);

    // queries and watches
    StoreWatch<QList<ChatEntry>> watchLatestEntries(std::int64_t roomId, int limit);
    StoreWatch<QList<ChatEntry>> watchEntriesUpTo(std::int64_t roomId, EntryAnchor anchor, int limit);
    StoreWatch<QList<ChatEntry>> watchEntriesAfter(std::int64_t roomId, EntryAnchor anchor, int limit);
    StoreWatch<QList<ConversationSummary>> watchSummaries();
    QCoro::Task<QList<ChatEntry>> searchEntries(std::int64_t roomId, EntrySearch search = {});
    QCoro::Task<QList<ChatEntry>> searchAllText(QString text);
    QCoro::Task<QList<ChatEntry>> recentMedia(std::int64_t roomId);
    QCoro::Task<QList<ChatEntry>> undeliveredEntries(std::int64_t roomId);

    // Internal plumbing used by the templates above.
    struct JobAwaiter {
        ChatDatabase *db;
        std::function<void(ChatTransaction &)> job;
        bool transactional;
        std::exception_ptr error;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume()
        {
            if (error)
                std::rethrow_exception(error);
        }
    };
    StoreSubscription addWatch(chatstore::WatchQuery watched,
                               std::function<void(std::shared_ptr<const void>)> onData,
                               std::function<void(std::exception_ptr)> onError);

private:
    QString m_path;
    std::shared_ptr<chatstore::Worker> m_worker;
};

// The awaiters are named locals: g++ 12 destroys a temporary with non-trivial members
// inside a co_await expression more than once.
template <typename F>
auto ChatDatabase::transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    using R = std::invoke_result_t<F, ChatTransaction &>;
    if constexpr (std::is_void_v<R>) {
        JobAwaiter job{this, [&fn](ChatTransaction &t) { fn(t); }, true, {}};
        co_await job;
    } else {
        std::optional<R> out;
        JobAwaiter job{this, [&fn, &out](ChatTransaction &t) { out.emplace(fn(t)); }, true, {}};
        co_await job;
        co_return std::move(*out);
    }
}

template <typename F> auto ChatDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    using R = std::invoke_result_t<F, ChatTransaction &>;
    if constexpr (std::is_void_v<R>) {
        JobAwaiter job{this, [&fn](ChatTransaction &t) { fn(t); }, false, {}};
        co_await job;
    } else {
        std::optional<R> out;
        JobAwaiter job{this, [&fn, &out](ChatTransaction &t) { out.emplace(fn(t)); }, false, {}};
        co_await job;
        co_return std::move(*out);
    }
}

template <typename T> StoreSubscription StoreWatch<T>::listen(Data onData, Error onError) const
{
    chatstore::WatchQuery watched;
    watched.tables = m_tables;
    auto query = m_query;
    watched.query = [query](ChatTransaction &t) -> std::shared_ptr<const void> {
        return std::make_shared<const T>(query(t));
    };
    watched.same = [](const void *a, const void *b) {
        return *static_cast<const T *>(a) == *static_cast<const T *>(b);
    };
    return m_db->addWatch(
        std::move(watched),
        [onData = std::move(onData)](std::shared_ptr<const void> v) {
            onData(*static_cast<const T *>(v.get()));
        },
        std::move(onError));
}

} // namespace velmora
