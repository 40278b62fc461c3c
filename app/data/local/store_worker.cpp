#include "data/local/store_worker.h"

#include "core/api/api_exception.h"
#include "core/async/short_slices.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmora {

namespace chatstore {

namespace {

ApiException closedError()
{
    return ApiException(QStringLiteral("STORE_CLOSED"), QStringLiteral("The chat store is closed"));
}

// How long the worker looks for the next job before it sleeps: a store is used in bursts,
// and waking a sleeping thread costs more than the job. Short, because on a busy machine
// every microsecond spent looking is taken from the thread that would post that job.
constexpr auto kSpin = std::chrono::microseconds(20);
// How long an awaiter looks for the result of a job that the idle worker takes at once
// before it sleeps for it: long enough for an empty job, short enough not to take the core
// from the worker when the machine is busy.
constexpr auto kAwaitSpin = std::chrono::microseconds(20);
// How long it then sleeps in the kernel for the result before it suspends. The worker wakes
// it directly as it hands back, which costs far less than a resumption through the event
// loop, the more so on a busy machine where a single-entry transaction can take several
// times its quiet length. A millisecond is a sixteenth of a frame.
constexpr auto kAwaitSleep = std::chrono::microseconds(1000);
// How long a transaction whose caller does not wait for it is held for the next one, so that
// both share one commit: a commit's log writes are most of a small transaction's time. The
// delay is the longest a write held this way stays unseen by watches.
constexpr auto kBehindHold = std::chrono::microseconds(1000);
// At most this many transactions share a commit.
constexpr std::size_t kGroupLimit = 16;

#if defined(__linux__)
// Sleeps while `word` holds `seen`, at most `limit`; any wake-up may be spurious.
void futexWait(std::atomic<std::uint32_t> &word, std::uint32_t seen, std::chrono::microseconds limit)
{
    const auto us = limit.count();
    timespec timeout{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}
void futexWakeAll(std::atomic<std::uint32_t> &word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
#else
void futexWait(std::atomic<std::uint32_t> &, std::uint32_t, std::chrono::microseconds)
{
    std::this_thread::yield();
}
void futexWakeAll(std::atomic<std::uint32_t> &) {}
#endif

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Busy-waits until `ready()` or the time is up; reads the clock only now and then.
template <typename Ready> bool spinUntil(std::chrono::microseconds limit, Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
    }
}

} // namespace

// Where workers hand results back to one owner thread: one per thread, drained there in
// the order of arrival. It outlives every store, so a resumption that a worker posts after
// its store is gone still arrives.
class Inbox : public std::enable_shared_from_this<Inbox> {
public:
    static std::shared_ptr<Inbox> current();

    // Any thread.
    void push(std::function<void()> item)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        if (m_scheduled || !m_context)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            m_context, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
    }

private:
    friend struct InboxHolder;

    void drain()
    {
        std::vector<std::function<void()>> items;
        {
            std::lock_guard lock(m_mutex);
            items.swap(m_items);
            m_scheduled = false;
        }
        for (auto &item : items)
            item();
    }

    std::mutex m_mutex;
    std::vector<std::function<void()>> m_items;
    bool m_scheduled = false;
    QObject *m_context = nullptr; // lives on the owner thread; cleared when that thread ends
};

struct InboxHolder {
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    InboxHolder() { inbox->m_context = context.get(); }
    ~InboxHolder()
    {
        std::lock_guard lock(inbox->m_mutex);
        inbox->m_context = nullptr;
    }
};

std::shared_ptr<Inbox> Inbox::current()
{
    thread_local InboxHolder holder;
    return holder.inbox;
}

// A job made of two functions, for the rare work that is not an awaited operation.
class FunctionJob final : public Job {
public:
    FunctionJob(std::function<void(Worker &)> onRun, std::function<void()> onCancel)
        : m_run(std::move(onRun)), m_cancel(std::move(onCancel))
    {
    }
    void run(Worker &worker) override
    {
        std::unique_ptr<FunctionJob> self(this);
        m_run(worker);
    }
    void cancel(Worker &) override
    {
        std::unique_ptr<FunctionJob> self(this);
        if (m_cancel)
            m_cancel();
    }

private:
    std::function<void(Worker &)> m_run;
    std::function<void()> m_cancel;
};

class Worker : public std::enable_shared_from_this<Worker> {
public:
    explicit Worker(QString path) : m_path(std::move(path)), m_inbox(Inbox::current()) {}

    ~Worker()
    {
        if (m_thread.joinable())
            m_thread.detach();
    }

    void start()
    {
        m_thread = std::thread([self = shared_from_this()] { self->loop(); });
        post(new FunctionJob(
            [](Worker &w) {
                try {
                    w.m_sql.open(w.m_path);
                } catch (...) {
                    w.m_openError = std::current_exception();
                }
            },
            {}));
    }

    // False when the store no longer takes work; the job was then neither run nor cancelled.
    // `next` tells whether the worker is idle, so the job runs right away (once it is awake).
    bool post(Job *job, bool *next = nullptr)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_closing)
                return false;
            if (next)
                *next = m_jobs.empty() && !m_running.load(std::memory_order_relaxed);
            m_jobs.push_back(job);
            m_queued.fetch_add(1, std::memory_order_release);
            wake = m_sleeping;
        }
        if (wake)
            m_wake.notify_one();
        return true;
    }

    bool isClosing() const
    {
        std::lock_guard lock(m_mutex);
        return m_closing;
    }

    // Owner thread, never blocking: queued jobs are cancelled, the running one finishes,
    // and the thread is joined on the thread pool.
    void close()
    {
        std::deque<Job *> cancelled;
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            if (m_closing)
                return;
            m_closing = true;
            m_closingFlag.store(true, std::memory_order_relaxed);
            cancelled.swap(m_jobs);
            m_queued.store(0, std::memory_order_release);
            thread = std::move(m_thread);
        }
        m_wake.notify_one();
        for (Job *job : cancelled)
            job->cancel(*this);
        if (!thread.joinable())
            return;
        if (QThreadPool *pool = QThreadPool::globalInstance()) {
            auto joining = std::make_shared<std::thread>(std::move(thread));
            pool->start([joining] { joining->join(); });
        } else {
            thread.detach();
        }
    }

    // Resumes `handle` on the owner thread once the worker has closed the file.
    void whenClosed(std::coroutine_handle<> handle)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_finished) {
                m_closedWaiters.push_back(handle);
                return;
            }
        }
        m_inbox->push([handle] { handle.resume(); });
    }

    Inbox &inbox() { return *m_inbox; }
    // An awaiter that sleeps for its result waits here; the worker wakes it as it hands back.
    std::uint32_t handBacks() const { return m_handBacks.load(std::memory_order_acquire); }
    void sleepForHandBack(std::uint32_t seen, std::chrono::microseconds limit) { futexWait(m_handBacks, seen, limit); }
    void wakeSleeper()
    {
        m_handBacks.fetch_add(1, std::memory_order_release);
        futexWakeAll(m_handBacks);
    }
    // Called as a job hands its result back: the next job starts as soon as it is posted.
    void markIdle() { m_running.store(false, std::memory_order_relaxed); }
    // Worker side, as a job ends: whether it took less time than an awaiter looks for a result.
    void noteJobEnd() { m_brief.store(std::chrono::steady_clock::now() - m_started < kAwaitSpin, std::memory_order_relaxed); }
    // Whether the last job was that short: when it was not, the next one is not likely to be
    // either, and looking for its result only takes the core from the worker on a busy machine.
    bool lastJobWasBrief() const { return m_brief.load(std::memory_order_relaxed); }

    // Worker side: one job of the store.
    void execute(JobAwaiter::Call call, void *data, bool transactional)
    {
        if (m_openError)
            std::rethrow_exception(m_openError);
        ChatTransaction t(m_sql);
        if (transactional) {
            m_sql.begin();
            try {
                call(data, t);
                m_sql.commit();
            } catch (...) {
                m_sql.rollback();
                throw;
            }
        } else {
            call(data, t);
        }
    }

    struct Watch {
        quint64 id;
        WatchQuery watched;
        std::shared_ptr<const void> last;
        std::function<void(std::shared_ptr<const void>)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::shared_ptr<bool> alive;
    };

    void addWatch(Watch w)
    {
        m_watches.push_back(std::move(w));
        evaluate(m_watches.back(), true);
    }

    void removeWatch(quint64 id)
    {
        const auto found =
            std::find_if(m_watches.begin(), m_watches.end(), [id](const Watch &w) { return w.id == id; });
        if (found == m_watches.end())
            return;
        release(std::move(*found));
        m_watches.erase(found);
    }

    quint64 nextWatchId() { return ++m_nextWatchId; }
    quint64 watchRuns() const { return m_watchRuns.load(std::memory_order_relaxed); }

private:
    // The callbacks of a watch belong to the owner thread: they are destroyed there.
    void release(Watch watch)
    {
        auto held = std::make_shared<Watch>(std::move(watch));
        m_inbox->push([held]() mutable { held.reset(); });
    }

    void evaluate(Watch &w, bool first)
    {
        std::shared_ptr<const void> value;
        m_watchRuns.fetch_add(1, std::memory_order_relaxed);
        try {
            if (m_openError)
                std::rethrow_exception(m_openError);
            ChatTransaction t(m_sql);
            value = w.watched.query(t);
        } catch (...) {
            auto error = std::current_exception();
            if (w.onError)
                m_inbox->push([alive = w.alive, onError = w.onError, error] {
                    if (*alive)
                        onError(error);
                });
            return;
        }
        if (!first && w.last && w.watched.same(w.last.get(), value.get()))
            return;
        w.last = value;
        m_inbox->push([alive = w.alive, onData = w.onData, value] {
            if (*alive)
                onData(value);
        });
    }

    // Watches of every table written since the queue last drained re-run once.
    void refreshWatches()
    {
        if (m_sql.inTransaction())
            return;
        m_touched |= m_sql.takeTouched();
        if (!m_touched || m_queued.load(std::memory_order_acquire) != 0)
            return;
        const unsigned touched = std::exchange(m_touched, 0u);
        for (auto &w : m_watches)
            if (w.watched.tables & touched)
                evaluate(w, false);
    }

    // Worker side: a group of transactions as one SQL transaction, each in a savepoint of its
    // own. A step that fails undoes only its own writes; a failing commit fails them all.
    void executeGroup(const std::vector<JobAwaiter *> &group)
    {
        std::vector<JobAwaiter *> done;
        try {
            if (m_openError)
                std::rethrow_exception(m_openError);
            m_sql.begin();
        } catch (...) {
            for (JobAwaiter *job : group)
                job->error = std::current_exception();
            return;
        }
        ChatTransaction t(m_sql);
        for (JobAwaiter *job : group) {
            try {
                t.nested([job](ChatTransaction &n) { job->call(job->data, n); });
                done.push_back(job);
            } catch (...) {
                job->error = std::current_exception();
            }
        }
        try {
            m_sql.commit();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            m_sql.rollback();
            for (JobAwaiter *job : done)
                job->error = failure;
        }
    }

    // After a Behind transaction: the transactions queued next join it, and while only Behind
    // ones have come, the worker waits a moment for one more. Nothing that is not a
    // transaction joins, so the queue's order holds.
    std::vector<JobAwaiter *> gather(JobAwaiter *first)
    {
        std::vector<JobAwaiter *> group{first};
        const auto until = std::chrono::steady_clock::now() + kBehindHold;
        std::unique_lock lock(m_mutex);
        // Waiting counts as idle: a job posted now is taken at once, so its awaiter looks for
        // the result before it suspends.
        m_running.store(false, std::memory_order_relaxed);
        for (;;) {
            while (!m_jobs.empty() && group.size() < kGroupLimit) {
                JobAwaiter *next = m_jobs.front()->groupable();
                if (!next)
                    break;
                m_jobs.pop_front();
                m_queued.fetch_sub(1, std::memory_order_release);
                group.push_back(next);
                if (!next->behind)
                    break;
            }
            if (!group.back()->behind || !m_jobs.empty() || group.size() >= kGroupLimit || m_closing)
                break;
            m_sleeping = true;
            const bool posted = m_wake.wait_until(lock, until, [this] { return m_closing || !m_jobs.empty(); });
            m_sleeping = false;
            if (!posted)
                break;
        }
        m_running.store(true, std::memory_order_relaxed);
        return group;
    }

    Job *take()
    {
        spinUntil(kSpin, [this] {
            return m_queued.load(std::memory_order_acquire) != 0 || m_closingFlag.load(std::memory_order_relaxed);
        });
        std::unique_lock lock(m_mutex);
        m_sleeping = true;
        m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
        m_sleeping = false;
        if (m_jobs.empty())
            return nullptr; // closing
        Job *job = m_jobs.front();
        m_jobs.pop_front();
        m_queued.fetch_sub(1, std::memory_order_release);
        m_running.store(true, std::memory_order_relaxed);
        m_started = std::chrono::steady_clock::now();
        return job;
    }

    void loop()
    {
        askForShortSlices();
        while (Job *job = take()) {
            JobAwaiter *awaiter = job->groupable();
            if (awaiter && awaiter->behind) {
                const std::vector<JobAwaiter *> group = gather(awaiter);
                if (group.size() == 1) {
                    job->run(*this);
                } else {
                    executeGroup(group);
                    for (JobAwaiter *member : group)
                        member->handBackFrom(*this);
                }
            } else {
                job->run(*this);
            }
            refreshWatches();
            m_running.store(false, std::memory_order_relaxed);
        }
        for (auto &w : m_watches)
            release(std::move(w));
        m_watches.clear();
        m_sql.close();
        std::vector<std::coroutine_handle<>> waiters;
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            waiters.swap(m_closedWaiters);
        }
        for (auto handle : waiters)
            m_inbox->push([handle] { handle.resume(); });
    }

    QString m_path;
    std::shared_ptr<Inbox> m_inbox;
    SqlConnection m_sql;
    std::exception_ptr m_openError;
    std::vector<Watch> m_watches;
    unsigned m_touched = 0;
    std::atomic<quint64> m_nextWatchId{0};
    std::atomic<quint64> m_watchRuns{0};

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job *> m_jobs;
    std::atomic<int> m_queued{0};
    std::atomic<std::uint32_t> m_handBacks{0};
    bool m_sleeping = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_brief{true};
    std::chrono::steady_clock::time_point m_started; // of the job running; worker side
    std::atomic<bool> m_closingFlag{false}; // m_closing, for the spin outside the lock
    bool m_closing = false;
    bool m_finished = false;
    std::vector<std::coroutine_handle<>> m_closedWaiters;
};

StoreSubscription addWatch(const std::weak_ptr<Worker> &weak, WatchQuery watched,
                           std::function<void(std::shared_ptr<const void>)> onData,
                           std::function<void(std::exception_ptr)> onError)
{
    auto alive = std::make_shared<bool>(true);
    const std::shared_ptr<Worker> worker = weak.lock();
    auto refuse = [&] {
        if (onError)
            Inbox::current()->push([alive, onError, error = std::make_exception_ptr(closedError())] {
                if (*alive)
                    onError(error);
            });
        return StoreSubscription(worker, 0, alive);
    };
    if (!worker)
        return refuse();
    const quint64 id = worker->nextWatchId();
    auto w = std::make_shared<Worker::Watch>(
        Worker::Watch{id, std::move(watched), {}, std::move(onData), onError, alive});
    // A store that closes before the watch's first run reports that it closed.
    auto *job = new FunctionJob([w](Worker &on) { on.addWatch(std::move(*w)); }, [alive, onError] {
        if (onError)
            Inbox::current()->push([alive, onError] {
                if (*alive)
                    onError(std::make_exception_ptr(closedError()));
            });
    });
    if (!worker->post(job)) {
        delete job;
        return refuse();
    }
    return StoreSubscription(worker, id, alive);
}

} // namespace chatstore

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
    auto worker = m_worker.lock();
    if (!worker || m_id == 0)
        return;
    const quint64 id = m_id;
    auto *job = new chatstore::FunctionJob([id](chatstore::Worker &w) { w.removeWatch(id); }, {});
    if (!worker->post(job))
        delete job; // the closing worker drops every watch
}

// ---- StoreWorker

StoreWorker::StoreWorker(const QString &path) : m_worker(std::make_shared<chatstore::Worker>(path))
{
    m_worker->start();
}

StoreWorker::~StoreWorker()
{
    close();
}

void StoreWorker::close()
{
    m_worker->close();
}

quint64 StoreWorker::watchRuns() const
{
    return m_worker->watchRuns();
}

namespace {

struct ClosedAwaiter {
    chatstore::Worker *worker;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { worker->whenClosed(handle); }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> StoreWorker::closed()
{
    // The worker is kept until it has finished.
    const std::shared_ptr<chatstore::Worker> worker = m_worker;
    worker->close();
    ClosedAwaiter waiting{worker.get()};
    co_await waiting;
}

namespace chatstore {

bool JobAwaiter::await_suspend(std::coroutine_handle<> awaiting)
{
    handle = awaiting;
    bool next = false;
    if (!worker->post(this, &next)) {
        error = std::make_exception_ptr(closedError());
        return false;
    }
    if (next && spin) {
        if (worker->lastJobWasBrief())
            spinUntil(kAwaitSpin, [this] { return state.load(std::memory_order_acquire) != posted; });
        int expected = posted;
        if (state.compare_exchange_strong(expected, sleeping, std::memory_order_acq_rel)) {
            const auto until = std::chrono::steady_clock::now() + kAwaitSleep;
            for (;;) {
                const std::uint32_t seen = worker->handBacks();
                if (state.load(std::memory_order_acquire) != sleeping)
                    return false; // finished: the worker touches this job no more
                const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                    until - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    break;
                worker->sleepForHandBack(seen, left);
            }
            expected = sleeping;
            return state.compare_exchange_strong(expected, waiting, std::memory_order_acq_rel);
        }
    }
    int expected = posted;
    return state.compare_exchange_strong(expected, waiting, std::memory_order_acq_rel);
}

namespace {

// The worker's side of the hand-over: the awaiter either sees `finished` and goes on by
// itself (woken first when it sleeps for it), or it has suspended and is resumed on its thread.
void handBack(JobAwaiter &job, Worker &on)
{
    const std::coroutine_handle<> handle = job.handle;
    on.markIdle();
    int expected = JobAwaiter::posted;
    if (job.state.compare_exchange_strong(expected, JobAwaiter::finished, std::memory_order_acq_rel))
        return; // the awaiting frame may go on (and end) from here: `job` is not touched again
    if (expected == JobAwaiter::sleeping &&
        job.state.compare_exchange_strong(expected, JobAwaiter::finished, std::memory_order_acq_rel)) {
        on.wakeSleeper();
        return;
    }
    on.inbox().push([handle] { handle.resume(); });
}

} // namespace

void JobAwaiter::run(Worker &on)
{
    try {
        on.execute(call, data, transactional);
    } catch (...) {
        error = std::current_exception();
    }
    on.noteJobEnd();
    handBack(*this, on);
}

void JobAwaiter::handBackFrom(Worker &on)
{
    handBack(*this, on);
}

void JobAwaiter::cancel(Worker &on)
{
    error = std::make_exception_ptr(closedError());
    handBack(*this, on);
}

} // namespace chatstore

} // namespace velmora
