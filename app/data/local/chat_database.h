#pragma once

#include "data/chat_models.h"
#include "data/local/chat_database_rows.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace velmora {

class SqlConnection;
class ChatDatabase;
class ChatTransaction;

namespace chatstore {
class Worker;

// A type-erased watched query: runs on the worker, delivers on the owner's thread.
struct WatchSpec {
    unsigned tables = 0;
    std::function<std::shared_ptr<const void>(ChatTransaction &)> query;
    std::function<bool(const void *, const void *)> same;
};
} // namespace chatstore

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

private:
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
    StoreSubscription addWatch(chatstore::WatchSpec spec,
                               std::function<void(std::shared_ptr<const void>)> onData,
                               std::function<void(std::exception_ptr)> onError);

private:
    QString m_path;
    std::shared_ptr<chatstore::Worker> m_worker;
};

template <typename F>
auto ChatDatabase::transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    using R = std::invoke_result_t<F, ChatTransaction &>;
    if constexpr (std::is_void_v<R>) {
        co_await JobAwaiter{this, [&fn](ChatTransaction &t) { fn(t); }, true, {}};
    } else {
        std::optional<R> out;
        co_await JobAwaiter{this, [&fn, &out](ChatTransaction &t) { out.emplace(fn(t)); }, true, {}};
        co_return std::move(*out);
    }
}

template <typename F> auto ChatDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    using R = std::invoke_result_t<F, ChatTransaction &>;
    if constexpr (std::is_void_v<R>) {
        co_await JobAwaiter{this, [&fn](ChatTransaction &t) { fn(t); }, false, {}};
    } else {
        std::optional<R> out;
        co_await JobAwaiter{this, [&fn, &out](ChatTransaction &t) { out.emplace(fn(t)); }, false, {}};
        co_return std::move(*out);
    }
}

template <typename T> StoreSubscription StoreWatch<T>::listen(Data onData, Error onError) const
{
    chatstore::WatchSpec spec;
    spec.tables = m_tables;
    auto query = m_query;
    spec.query = [query](ChatTransaction &t) -> std::shared_ptr<const void> {
        return std::make_shared<const T>(query(t));
    };
    spec.same = [](const void *a, const void *b) {
        return *static_cast<const T *>(a) == *static_cast<const T *>(b);
    };
    return m_db->addWatch(
        std::move(spec),
        [onData = std::move(onData)](std::shared_ptr<const void> v) {
            onData(*static_cast<const T *>(v.get()));
        },
        std::move(onError));
}

} // namespace velmora
