#include "first_frame_exit.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace velmora::runner {

void exitAfterFirstFrame(QQuickWindow *window)
{
    // Direct: with a threaded render loop the swap happens on the render thread, and the
    // time is taken there rather than when the UI thread gets round to it.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static std::atomic<bool> seen{false};
            if (seen.exchange(true))
                return;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-frame %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace velmora::runner
