#pragma once

// Waiting for a task from a benchmark's plain main loop.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora::bench {

// Sleeps on the event loop, as the app's loop does, until `done` or the deadline; a busy
// processEvents() spin would compete with the store's worker for the CPU.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60'000)
{
    if (done())
        return true;
    QDeadlineTimer deadline(timeoutMs);
    QTimer guard; // wakes the blocking wait below when nothing else arrives
    guard.start(10);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

template <typename T> T wait(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper(std::move(task));
    if (!spinUntil([&] { return done; }))
        qFatal("task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void wait(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper(std::move(task));
    if (!spinUntil([&] { return done; }))
        qFatal("task did not finish");
    if (error)
        std::rethrow_exception(error);
}

} // namespace velmora::bench
