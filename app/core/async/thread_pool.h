#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmora {

// The one way off the UI thread: runs `work` on Qt's global thread pool and completes on
// the awaiting thread once it has finished; whatever the work throws is rethrown to the
// awaiter. The work must not touch objects of the awaiting thread. If the awaiter goes
// away first, the work still runs to its end and then cleans up after itself.
QCoro::Task<> runOnThreadPool(std::function<void()> work);

// The same for work that returns a value.
template <typename F, typename R = std::invoke_result_t<F &>>
    requires(!std::is_void_v<R>)
QCoro::Task<R> runOnThreadPool(F work)
{
    auto result = std::make_shared<std::optional<R>>();
    // Named: GCC 12 destroys a capturing lambda written inside co_await more than once.
    std::function<void()> run = [work = std::move(work), result]() mutable { result->emplace(work()); };
    co_await runOnThreadPool(std::move(run));
    co_return std::move(**result);
}

} // namespace velmora
