#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "task_wait.h"

namespace velmora::test {

// Runs a task to completion on the current thread's event loop (with a real-time
// guard so a hung task fails the test instead of blocking it).
template <typename T = void> T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    return finishTask(
        std::move(task),
        [timeoutMs](auto done) {
            QElapsedTimer timer;
            timer.start();
            while (!done() && timer.elapsed() < timeoutMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return done();
        },
        "runTask");
}

} // namespace velmora::test
