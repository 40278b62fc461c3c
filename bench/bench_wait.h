#pragma once

// Waiting for a task from a benchmark's plain main loop.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

#include <qcoro/qcorotask.h>

#include "../tests/support/task_wait.h"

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

template <typename T = void> T wait(QCoro::Task<T> task)
{
    return test::finishTask(std::move(task), [](auto done) { return spinUntil(done); }, "wait");
}

} // namespace velmora::bench
