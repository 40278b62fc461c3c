#pragma once

// Runs a task to completion from a plain loop, for tests and benchmarks alike (QtCore only:
// benchmarks do not link QtTest).

#include <QtGlobal>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmora::test {

// `spin(done)` turns the event loop until `done()` holds or its own deadline passes and
// returns whether it holds; a task still running then is fatal (`what` names the caller).
template <typename T, typename Spin> T finishTask(QCoro::Task<T> task, Spin &&spin, const char *what)
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(t);
            else
                value.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper(std::move(task));
    if (!spin([&] { return done; }))
        qFatal("%s: task did not finish", what);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace velmora::test
