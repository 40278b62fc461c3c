#pragma once

// What the Qt Quick benchmarks share: their start (software rendering offscreen, so frame
// times compare between machines with and without a GPU) and frame-by-frame scrolling.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>

#include "bench_wait.h"

namespace velmora::bench {

inline int runQuickBenchmarks(int argc, char **argv, const std::function<void()> &setUp = {})
{
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (setUp)
        setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Moves `list`'s contentY from `start` by `step` a frame (negative: upwards) until it has
// gone `distance`, waits for each frame, reports frames, ms_per_frame and fps, and puts the
// list back at `start`. `frames` counts the window's swapped frames.
inline void scrollFrameByFrame(benchmark::State &state, QQuickItem &list, const int &frames, qreal start,
                               qreal distance, qreal step)
{
    QElapsedTimer timer;
    timer.start();
    const int first = frames;
    for (qreal moved = 0; moved < distance; moved += std::abs(step)) {
        list.setProperty("contentY", start + std::copysign(moved, step));
        const int target = frames + 1;
        spinUntil([&] { return frames >= target; }, 1000);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    const int shown = frames - first;
    state.counters["frames"] = shown;
    state.counters["ms_per_frame"] = shown ? ms / shown : 0;
    state.counters["fps"] = ms > 0 ? shown * 1000.0 / ms : 0;
    list.setProperty("contentY", start);
}

} // namespace velmora::bench
