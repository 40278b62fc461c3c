#pragma once

#include "core/state/stream.h"
#include "data/chat_models.h"
#include "data/local/chat_database_rows.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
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
class StoreSubscription;

namespace chatstore {
class Worker;

// A type-erased watched query: runs on the worker, delivers on the owner's thread.
struct WatchQuery {
    unsigned tables = 0;
    std::function<std::shared_ptr<const void>(ChatTransaction &)> query;
    std::function<bool(const void *, const void *)> same;
};

// One unit of work in the worker's queue. Exactly one of run() (on the worker) or
// cancel() (when the store closed before the job's turn) is called.
class Job {
public:
    virtual void run(Worker &worker) = 0;
    virtual void cancel(Worker &worker) = 0;

protected:
    ~Job() = default;
};

StoreSubscription addWatch(const std::weak_ptr<Worker> &worker, WatchQuery watched,
                           std::function<void(std::shared_ptr<const void>)> onData,
                           std::function<void(std::exception_ptr)> onError);
} // namespace chatstore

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

    // Holds the store's worker weakly: listening after the store is gone reports
    // "STORE_CLOSED" to the error handler.
    StoreWatch(const ChatDatabase *db, unsigned tables, std::function<T(ChatTransaction &)> query);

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
    std::weak_ptr<chatstore::Worker> m_worker;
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
    template <typename F> auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>;
    // Runs `fn` on the worker without an enclosing transaction (single statements).
    template <typename F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>;

    // key_values
    QCoro::Task<> putValue(QString name, QString value);
    // The same write for a caller that nothing waits on (a background save): it never
    // busy-waits for the worker, so the thread that posts it goes on at once.
    QCoro::Task<> putValueInBackground(QString name, QString value);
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
    QCoro::Task<QList<ChatEntry>> unsentEntries(std::int64_t roomId);

    // Internal plumbing used by the templates above: the awaiter is the queued job itself,
    // so a round trip allocates nothing.
    struct JobAwaiter final : chatstore::Job {
        using Call = void (*)(void *, ChatTransaction &);
        JobAwaiter(ChatDatabase *db, Call call, void *data, bool transactional, bool spin = true)
            : worker(db->m_worker.get()), call(call), data(data), transactional(transactional), spin(spin)
        {
        }
        chatstore::Worker *worker;
        Call call;
        void *data;
        bool transactional;
        // Whether the awaiter looks for the result before it suspends (see kAwaitSpin).
        bool spin;
        std::exception_ptr error;
        std::coroutine_handle<> handle;
        // Posted, then either finished while the awaiter still looked (no resumption is
        // posted) or waiting (the awaiter suspended and the worker resumes it).
        enum : int { posted, finished, waiting };
        std::atomic<int> state{posted};

        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> awaiting);
        void await_resume()
        {
            if (error)
                std::rethrow_exception(error);
        }
        void run(chatstore::Worker &worker) override;
        void cancel(chatstore::Worker &worker) override;
    };
    // What co_await sees: the coroutine machinery may copy it, never the job itself.
    struct JobRef {
        JobAwaiter &job;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> awaiting) { return job.await_suspend(awaiting); }
        void await_resume() { job.await_resume(); }
    };
    const std::shared_ptr<chatstore::Worker> &worker() const { return m_worker; }

private:
    template <typename F>
    auto submit(F fn, bool transactional, bool spin = true)
        -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>;

    QString m_path;
    std::shared_ptr<chatstore::Worker> m_worker;
};

// The awaiters are named locals: g++ 12 destroys a temporary with non-trivial members
// inside a co_await expression more than once.
namespace chatstore {
template <typename F, typename R> struct Call {
    F *fn = nullptr;
    std::optional<R> out;
    static void invoke(void *self, ChatTransaction &t)
    {
        auto *c = static_cast<Call *>(self);
        c->out.emplace((*c->fn)(t));
    }
};
template <typename F> struct Call<F, void> {
    F *fn = nullptr;
    static void invoke(void *self, ChatTransaction &t) { (*static_cast<Call *>(self)->fn)(t); }
};
} // namespace chatstore

template <typename F>
auto ChatDatabase::submit(F fn, bool transactional, bool spin)
    -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    using R = std::invoke_result_t<F, ChatTransaction &>;
    chatstore::Call<F, R> call;
    call.fn = &fn;
    JobAwaiter job(this, &chatstore::Call<F, R>::invoke, &call, transactional, spin);
    JobRef awaiting{job};
    co_await awaiting;
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*call.out);
}

template <typename F>
auto ChatDatabase::transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    return submit(std::move(fn), true);
}

template <typename F> auto ChatDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    return submit(std::move(fn), false);
}

template <typename T>
StoreWatch<T>::StoreWatch(const ChatDatabase *db, unsigned tables, std::function<T(ChatTransaction &)> query)
    : m_worker(db->worker()), m_tables(tables), m_query(std::move(query))
{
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
    return chatstore::addWatch(
        m_worker, std::move(watched),
        [onData = std::move(onData)](std::shared_ptr<const void> v) {
            onData(*static_cast<const T *>(v.get()));
        },
        std::move(onError));
}

} // namespace velmora
