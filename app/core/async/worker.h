#pragma once

#include "core/async/thread_pool.h"

namespace velmora {

// The former name of runOnThreadPool, kept for its last callers; it runs on the pool.
inline QCoro::Task<> runOnNewWorker(std::function<void()> work)
{
    return runOnThreadPool(std::move(work));
}

} // namespace velmora
