#pragma once

// The longest gap between the UI thread's turns of a 1 ms timer while it runs: how long the
// window could not draw.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace velmora::bench {

struct StallWatch {
    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 longest = 0;
    StallWatch()
    {
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] { note(); });
        clock.start();
        tick.start();
    }
    void note()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
};

} // namespace velmora::bench
