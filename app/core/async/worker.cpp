/*
 * Runs work on a QThread made for that one call, waits without blocking the caller's event loop
 * and rethrows what the work threw.
 */
#include "core/async/worker.h"

#include <QThread>
#include <exception>
#include <memory>
#include <qcoro/qcorothread.h>

namespace velmora {

namespace {

// Destroying a running QThread aborts the program, so a waiter that goes away early must not
// delete it directly.
struct ThreadReaper {
    void operator()(QThread *thread) const
    {
        if (thread->isFinished()) {
            delete thread;
            return;
        }
        // Abandoned while running: let it finish and delete itself.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // The thread may have finished before the connect and its signal been missed; asking for
        // deletion twice is harmless.
        if (thread->isFinished())
            thread->deleteLater();
    }
};

} // namespace

QCoro::Task<> runOnNewWorker(std::function<void()> work)
{
    auto error = std::make_shared<std::exception_ptr>();
    std::unique_ptr<QThread, ThreadReaper> thread(QThread::create([work = std::move(work), error] {
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
    }));
    thread->start();
    co_await qCoro(thread.get()).waitForFinished();
    if (*error)
        std::rethrow_exception(*error);
}

} // namespace velmora
