#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora::test {

// Runs a task to completion on the current thread's event loop (with a real-time
// guard so a hung task fails the test instead of blocking it).
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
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
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done)
        qFatal("runTask: task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 20000)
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
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done)
        qFatal("runTask: task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
}

} // namespace velmora::test
