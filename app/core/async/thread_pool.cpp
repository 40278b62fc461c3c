/*
 * Runs work on Qt's global pool and hands its exception back through a pointer both sides own, so
 * work that outlives its awaiter still has somewhere to write.
 */
#include "core/async/thread_pool.h"

#include "core/async/short_slices.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include <qcoro/qcorofuture.h>

namespace velmora {

QCoro::Task<> runOnThreadPool(std::function<void()> work)
{
    // QFuture carries only QException subclasses across threads; everything else goes here.
    auto error = std::make_shared<std::exception_ptr>();
    QFuture<void> done = QtConcurrent::run([work = std::move(work), error] {
        askForShortSlices();
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
    });
    co_await done;
    // Read only after the future finishes, when the worker's write is complete.
    if (*error)
        std::rethrow_exception(*error);
}

} // namespace velmora
