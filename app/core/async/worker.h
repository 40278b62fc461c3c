#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

// Runs one computation on a new background thread and completes, on the awaiting
// thread, when it has finished; an exception thrown by the work is rethrown to the
// awaiter. The work must not touch objects of the awaiting thread. If the awaiter goes
// away first, the thread still runs to its end and then cleans up after itself.
QCoro::Task<> runOnNewWorker(std::function<void()> work);

} // namespace velmora
