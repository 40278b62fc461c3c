#pragma once

// The longest gap between the UI thread's turns of a 1 ms timer while it runs: how long the
// window could not draw. `longestBusy` is the most CPU time the thread itself spent between
// two turns: on a loaded machine a gap can be mostly time the thread was not scheduled.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#if defined(__unix__)
#include <time.h>
#endif

namespace velmora::bench {

// The calling thread's CPU time in ns (wall time where the platform has no thread clock).
inline qint64 threadCpuNs(const QElapsedTimer &wall)
{
#if defined(__unix__)
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#endif
    return wall.nsecsElapsed();
}

struct StallWatch {
    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = 0;
    qint64 longestBusy = 0;
    StallWatch()
    {
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] { note(); });
        clock.start();
        lastCpu = threadCpuNs(clock);
        tick.start();
    }
    void note()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        const qint64 cpu = threadCpuNs(clock);
        longestBusy = std::max(longestBusy, cpu - lastCpu);
        lastCpu = cpu;
    }
};

} // namespace velmora::bench
