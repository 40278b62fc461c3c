#include "data/local/chat_database.h"

#include "core/api/api_exception.h"
#include "data/local/chat_database_sql.h"

#include <QPointer>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

namespace chatstore {

class Worker : public std::enable_shared_from_this<Worker> {
public:
    explicit Worker(QString path) : m_path(std::move(path)), m_context(new QObject) {}

    ~Worker()
    {
        stop();
        delete m_context;
    }

    void start()
    {
        m_thread = std::thread([this] { loop(); });
        post([this] {
            try {
                m_sql.open(m_path);
            } catch (...) {
                m_openError = std::current_exception();
            }
        });
    }

    // False when the worker no longer takes work.
    bool post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
        return true;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping && !m_thread.joinable())
                return;
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Back on the owner's thread; dropped when the store is gone.
    void deliver(std::function<void()> fn)
    {
        QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
    }

    // Worker side: one job of the store.
    void execute(const std::function<void(ChatTransaction &)> &job, bool transactional)
    {
        if (m_openError)
            std::rethrow_exception(m_openError);
        ChatTransaction t(m_sql);
        if (transactional) {
            m_sql.begin();
            try {
                job(t);
                m_sql.commit();
            } catch (...) {
                m_sql.rollback();
                throw;
            }
        } else {
            job(t);
        }
    }

    // After a job: watches of every committed table re-run.
    void refreshWatches()
    {
        if (m_sql.inTransaction())
            return;
        const unsigned touched = m_sql.takeTouched();
        if (!touched)
            return;
        for (auto &w : m_watches)
            if (w.watched.tables & touched)
                evaluate(w, false);
    }

    struct Watch {
        quint64 id;
        WatchQuery watched;
        std::shared_ptr<const void> last;
        std::function<void(std::shared_ptr<const void>)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::shared_ptr<bool> alive;
    };

    void evaluate(Watch &w, bool first)
    {
        std::shared_ptr<const void> value;
        try {
            if (m_openError)
                std::rethrow_exception(m_openError);
            ChatTransaction t(m_sql);
            value = w.watched.query(t);
        } catch (...) {
            auto error = std::current_exception();
            auto alive = w.alive;
            auto onError = w.onError;
            if (onError)
                deliver([alive, onError, error] {
                    if (*alive)
                        onError(error);
                });
            return;
        }
        if (!first && w.last && w.watched.same(w.last.get(), value.get()))
            return;
        w.last = value;
        auto alive = w.alive;
        auto onData = w.onData;
        deliver([alive, onData, value] {
            if (*alive)
                onData(value);
        });
    }

    void addWatch(Watch w)
    {
        m_watches.push_back(std::move(w));
        evaluate(m_watches.back(), true);
    }

    void removeWatch(quint64 id)
    {
        std::erase_if(m_watches, [id](const Watch &w) { return w.id == id; });
    }

    quint64 nextWatchId() { return ++m_nextWatchId; }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break; // stopping, and every pending job has run
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
        m_watches.clear();
        m_sql.close();
    }

    QString m_path;
    QObject *m_context;
    SqlConnection m_sql;
    std::exception_ptr m_openError;
    std::vector<Watch> m_watches;
    std::atomic<quint64> m_nextWatchId{0};

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

} // namespace chatstore

namespace {

ApiException closedError()
{
    return ApiException(QStringLiteral("STORE_CLOSED"), QStringLiteral("The chat store is closed"));
}

} // namespace

// ---- ChatTransaction: key_values

std::optional<QString> ChatTransaction::readValue(const QString &name)
{
    auto q = m_sql.query("SELECT value FROM key_values WHERE name = ?");
    q.bind(1, name);
    if (q.next())
        return q.text(0);
    return std::nullopt;
}

void ChatTransaction::putValue(const QString &name, const QString &value)
{
    auto q = m_sql.query("INSERT INTO key_values (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET "
                         "value = excluded.value");
    q.bind({name, value});
    q.run();
}

void ChatTransaction::deleteValue(const QString &name)
{
    auto q = m_sql.query("DELETE FROM key_values WHERE name = ?");
    q.bind(1, name);
    q.run();
}

// A literal, case-sensitive prefix: "_" and "%" in names are ordinary characters.
static constexpr const char *kPrefixFilter =
    " FROM key_values WHERE name >= ?1 AND substr(name, 1, length(?1)) = ?1";

QMap<QString, QString> ChatTransaction::valuesWithPrefix(const QString &prefix)
{
    QMap<QString, QString> out;
    auto q = m_sql.query(std::string("SELECT name, value") + kPrefixFilter);
    q.bind(1, prefix);
    while (q.next())
        out.insert(q.text(0), q.text(1));
    return out;
}

QStringList ChatTransaction::valuesListWithPrefix(const QString &prefix)
{
    QStringList out;
    auto q = m_sql.query(std::string("SELECT value") + kPrefixFilter + " ORDER BY name");
    q.bind(1, prefix);
    while (q.next())
        out.append(q.text(0));
    return out;
}

// ---- ChatTransaction: raw rows

void ChatTransaction::insertEntry(const EntriesCompanion &row)
{
    row.checkInsert();
    m_sql.insert("entries", row.toColumns());
}

void ChatTransaction::upsertEntryRow(const EntryRow &row)
{
    m_sql.insert("entries", row.toColumns(), "entry_key");
}

void ChatTransaction::upsertEntry(const EntriesCompanion &row)
{
    row.checkInsert();
    m_sql.insert("entries", row.toColumns(), "entry_key");
}

std::optional<EntryRow> ChatTransaction::entryRow(const QString &entryKey)
{
    auto q = m_sql.query(std::string("SELECT ") + kEntryColumns + " FROM entries WHERE entry_key = ?");
    q.bind(1, entryKey);
    if (q.next())
        return readEntryRow(q);
    return std::nullopt;
}

// ---- StoreSubscription

StoreSubscription::StoreSubscription(std::shared_ptr<chatstore::Worker> worker, quint64 id,
                                     std::shared_ptr<bool> alive)
    : m_worker(worker), m_id(id), m_alive(std::move(alive))
{
}

StoreSubscription::StoreSubscription(StoreSubscription &&other) noexcept
    : m_worker(std::move(other.m_worker)), m_id(other.m_id), m_alive(std::move(other.m_alive))
{
}

StoreSubscription &StoreSubscription::operator=(StoreSubscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_worker = std::move(other.m_worker);
        m_id = other.m_id;
        m_alive = std::move(other.m_alive);
    }
    return *this;
}

StoreSubscription::~StoreSubscription()
{
    cancel();
}

void StoreSubscription::cancel()
{
    if (!m_alive)
        return;
    *m_alive = false;
    m_alive.reset();
    if (auto worker = m_worker.lock()) {
        const quint64 id = m_id;
        std::weak_ptr<chatstore::Worker> weak = worker;
        worker->post([weak, id] {
            if (auto w = weak.lock())
                w->removeWatch(id);
        });
    }
}

// ---- ChatDatabase

ChatDatabase::ChatDatabase(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_worker(std::make_shared<chatstore::Worker>(path))
{
    m_worker->start();
}

ChatDatabase::~ChatDatabase()
{
    close();
}

void ChatDatabase::close()
{
    if (m_worker)
        m_worker->stop();
}

bool ChatDatabase::JobAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    chatstore::Worker *worker = db->m_worker.get();
    const bool posted = worker->post([this, worker, handle] {
        try {
            worker->execute(job, transactional);
        } catch (...) {
            error = std::current_exception();
        }
        worker->deliver([handle] { handle.resume(); });
        worker->refreshWatches();
    });
    if (!posted) {
        error = std::make_exception_ptr(closedError());
        return false;
    }
    return true;
}

StoreSubscription ChatDatabase::addWatch(chatstore::WatchQuery watched,
                                         std::function<void(std::shared_ptr<const void>)> onData,
                                         std::function<void(std::exception_ptr)> onError)
{
    auto alive = std::make_shared<bool>(true);
    const quint64 id = m_worker->nextWatchId();
    chatstore::Worker::Watch w{id, std::move(watched), {}, std::move(onData), std::move(onError), alive};
    std::weak_ptr<chatstore::Worker> weak = m_worker;
    const bool posted = m_worker->post([weak, w = std::move(w)]() mutable {
        if (auto worker = weak.lock())
            worker->addWatch(std::move(w));
    });
    if (!posted && w.onError) {
        auto error = std::make_exception_ptr(closedError());
        m_worker->deliver([alive, onError = w.onError, error] {
            if (*alive)
                onError(error);
        });
    }
    return StoreSubscription(m_worker, id, alive);
}

QCoro::Task<> ChatDatabase::ready()
{
    co_await run([](ChatTransaction &) {});
}

QCoro::Task<> ChatDatabase::putValue(QString name, QString value)
{
    co_await run([&](ChatTransaction &t) { t.putValue(name, value); });
}

QCoro::Task<std::optional<QString>> ChatDatabase::readValue(QString name)
{
    co_return co_await run([&](ChatTransaction &t) { return t.readValue(name); });
}

QCoro::Task<> ChatDatabase::deleteValue(QString name)
{
    co_await run([&](ChatTransaction &t) { t.deleteValue(name); });
}

QCoro::Task<QMap<QString, QString>> ChatDatabase::valuesWithPrefix(QString prefix)
{
    co_return co_await run([&](ChatTransaction &t) { return t.valuesWithPrefix(prefix); });
}

StoreWatch<std::optional<QString>> ChatDatabase::watchValue(QString name)
{
    return {this, TableKeyValues, [name](ChatTransaction &t) { return t.readValue(name); }};
}

StoreWatch<QStringList> ChatDatabase::watchValuesWithPrefix(QString prefix)
{
    return {this, TableKeyValues, [prefix](ChatTransaction &t) { return t.valuesListWithPrefix(prefix); }};
}

QCoro::Task<> ChatDatabase::insertEntry(EntriesCompanion row)
{
    row.checkInsert(); // refused before any SQL runs
    co_await run([&](ChatTransaction &t) { t.insertEntry(row); });
}

QCoro::Task<> ChatDatabase::upsertEntryRow(EntryRow row)
{
    co_await run([&](ChatTransaction &t) { t.upsertEntryRow(row); });
}

QCoro::Task<std::optional<EntryRow>> ChatDatabase::entryRow(QString entryKey)
{
    co_return co_await run([&](ChatTransaction &t) { return t.entryRow(entryKey); });
}

} // namespace velmora
