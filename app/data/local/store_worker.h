#pragma once

// The chat store's worker: one SQLite connection on a thread of its own, the queue of jobs
// that the owner thread awaits, and the watched queries that re-run after each committed
// write. It knows nothing of the tables; the steps it runs are ChatTransaction's.

#include "core/state/stream.h"

#include <QString>
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace velmora {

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
    // A transaction that may share its commit with the jobs next to it (see How::Behind).
    virtual struct JobAwaiter *groupable() { return nullptr; }

protected:
    ~Job() = default;
};

// How a job runs: as one transaction, as single statements, or as single statements whose
// caller goes on at once instead of looking for the result before it suspends. Behind: a
// transaction whose caller goes on at once and that the worker holds a moment for the next
// transaction, so that both share one commit (each in a savepoint of its own: a failing one
// undoes only its own writes). Later jobs still see its writes, as they run after it.
enum class How { Transaction, Statement, Background, Behind };

// The awaiter is the queued job itself, so a round trip allocates nothing.
struct JobAwaiter final : Job {
    using Call = void (*)(void *, ChatTransaction &);
    JobAwaiter(Worker *worker, Call call, void *data, How how)
        : worker(worker), call(call), data(data), transactional(how == How::Transaction || how == How::Behind),
          spin(how != How::Background && how != How::Behind), behind(how == How::Behind)
    {
    }
    Worker *worker;
    Call call;
    void *data;
    bool transactional;
    // Whether the awaiter looks for the result before it suspends (see kAwaitSpin).
    bool spin;
    bool behind;
    std::exception_ptr error;
    std::coroutine_handle<> handle;
    // Posted, then either finished while the awaiter still looked or slept (no resumption
    // is posted), or waiting (the awaiter suspended and the worker resumes it). `sleeping`:
    // the awaiter blocks in the kernel for the result, so the worker wakes it directly.
    enum : int { posted, finished, waiting, sleeping };
    std::atomic<int> state{posted};

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting);
    void await_resume()
    {
        if (error)
            std::rethrow_exception(error);
    }
    void run(Worker &worker) override;
    void cancel(Worker &worker) override;
    JobAwaiter *groupable() override { return transactional ? this : nullptr; }
    // After it ran as part of a group.
    void handBackFrom(Worker &worker);
};

// What co_await sees: the coroutine machinery may copy it, never the job itself.
struct JobRef {
    JobAwaiter &job;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting) { return job.await_suspend(awaiting); }
    void await_resume() { job.await_resume(); }
};

// The awaiters are named locals: g++ 12 destroys a temporary with non-trivial members
// inside a co_await expression more than once.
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

StoreSubscription addWatch(const std::weak_ptr<Worker> &worker, WatchQuery watched,
                           std::function<void(std::shared_ptr<const void>)> onData,
                           std::function<void(std::exception_ptr)> onError);
} // namespace chatstore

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
    StoreWatch(std::weak_ptr<chatstore::Worker> worker, unsigned tables, std::function<T(ChatTransaction &)> query)
        : m_worker(std::move(worker)), m_tables(tables), m_query(std::move(query))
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
    std::weak_ptr<chatstore::Worker> m_worker;
    unsigned m_tables;
    std::function<T(ChatTransaction &)> m_query;
};

// The handle the store holds on its worker. Starting it opens the file in the background;
// an opening error reaches the first job.
class StoreWorker {
public:
    explicit StoreWorker(const QString &path);
    ~StoreWorker();
    StoreWorker(const StoreWorker &) = delete;
    StoreWorker &operator=(const StoreWorker &) = delete;

    // Stops taking work without waiting: the job that is running finishes, queued and later
    // jobs fail with "STORE_CLOSED", and the worker closes the file in the background.
    void close();
    // close(), then completes once the worker has closed the file.
    QCoro::Task<> closed();
    // How many times the watched queries have run so far (each listen's first run included).
    quint64 watchRuns() const;

    // Runs `fn` on the worker and hands its result back on the awaiting thread.
    template <typename F>
    auto submit(F fn, chatstore::How how) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>;
    template <typename T> StoreWatch<T> watch(unsigned tables, std::function<T(ChatTransaction &)> query) const
    {
        return {m_worker, tables, std::move(query)};
    }

private:
    std::shared_ptr<chatstore::Worker> m_worker;
};

template <typename F>
auto StoreWorker::submit(F fn, chatstore::How how) -> QCoro::Task<std::invoke_result_t<F, ChatTransaction &>>
{
    using R = std::invoke_result_t<F, ChatTransaction &>;
    chatstore::Call<F, R> call;
    call.fn = &fn;
    chatstore::JobAwaiter job(m_worker.get(), &chatstore::Call<F, R>::invoke, &call, how);
    chatstore::JobRef awaiting{job};
    co_await awaiting;
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*call.out);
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
