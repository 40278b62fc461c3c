// The screenshot editor over a 3840 x 2160 capture in the software renderer: frames while a
// pen stroke is drawn over 50 marks and while the selection is dragged (against 60 fps), and a
// full-screen "Done" to its result with the longest stall of the UI thread meanwhile.

#include "quick_bench.h"
#include "core/state/providers.h"
#include "pages/screenshot_page/screenshot_page_state.h"
#include "ui/screenshots.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace velmora;
using namespace velmora::screenshot;

namespace {

// Drives the screenshot editor by feeding pointer presses, moves and releases straight into its
// state, and times what the window then draws. Editor wires session, state, canvas and window
// together and counts swapped frames; the two drag benchmarks send one move, wait for a frame and
// divide the elapsed time by the frames counted. The finish benchmark builds a new Editor per
// iteration, because finishing closes it, and keeps the event loop turning until the result is
// there.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

QImage desktop()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            line[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) / 9) & 255);
    }
    return image;
}

// Members are destroyed in reverse order, so the window and its canvas go before the state and
// session the canvas works with, and the container goes last. Keep this order when adding members.
struct Editor {
    ProviderContainer container;
    ScreenshotSession session{desktop(), {QRectF(400, 300, 1600, 900)}, QPointF(800, 600)};
    ScreenshotPageState state{container};
    QQuickWindow window;
    ShotCanvas *canvas = nullptr;
    int frames = 0;

    Editor()
    {
        window.resize(kWidth, kHeight);
        canvas = new ShotCanvas(window.contentItem());
        canvas->setSize(QSizeF(kWidth, kHeight));
        canvas->setEditor(&state);
        state.setSession(&session);
        state.setViewSize(QSizeF(kWidth, kHeight));
        state.start();
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
        window.show();
        // Waits for the first frame, the mosaic picture and the export buffer, so that this
        // preparation does not fall into a measured stretch.
        bench::spinUntil([this] { return frames > 0 && !state.mosaic().isNull() && state.exportBufferReady(); });
    }
    // Turns the event loop until one more frame has been swapped than at the call. The wait is
    // capped at 1000 and its result ignored: without a new frame the caller goes on, and the
    // missing frame shows up as a lower count.
    void frame()
    {
        const int target = frames + 1;
        bench::spinUntil([&] { return frames >= target; }, 1000);
    }
    // A region with 50 marks of every kind, the tool left on the pen.
    void mark()
    {
        state.down(QPointF(200, 200), Qt::LeftButton, 0);
        state.move(QPointF(3600, 2000));
        state.up(QPointF(3600, 2000), 0);
        const ShotTool tools[] = {ShotTool::Rectangle, ShotTool::Ellipse, ShotTool::Arrow, ShotTool::Pen, ShotTool::Mosaic};
        for (int i = 0; i < 50; ++i) {
            state.pickTool(tools[i % 5]);
            // Lays the marks out in ten columns and five rows. Mark 23 is a pen stroke in column
            // 3, row 2, starting at (1260, 960); the last mark ends at (3380, 1820), still inside
            // the region dragged out above.
            const QPointF at(300 + (i % 10) * 320, 300 + (i / 10) * 330);
            state.down(at, Qt::LeftButton, 10'000 + i * 1000);
            for (int s = 1; s <= 8; ++s)
                state.move(at + QPointF(s * 25, s * 20));
            state.up(at + QPointF(200, 160), 10'000 + i * 1000);
        }
        state.pickTool(ShotTool::Pen);
    }
};

// Turns a stretch of time and its frame count into counters: 60 frames in 1200 ms give 20 ms per
// frame and 50 fps. No frames or no time gives 0 instead of a division by zero. A later call
// overwrites the counters, so the last iteration's values remain.
void report(benchmark::State &state, qint64 ns, int shown)
{
    const double ms = ns / 1e6;
    state.counters["frames"] = shown;
    state.counters["ms_per_frame"] = shown ? ms / shown : 0;
    state.counters["fps"] = ms > 0 ? shown * 1000.0 / ms : 0;
    state.counters["budget_60fps_ms"] = 1000.0 / 60;
}

void BM_PenStrokeOver50Marks(benchmark::State &state)
{
    Editor editor;
    editor.mark();
    editor.frame();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int first = editor.frames;
        editor.state.down(QPointF(500, 500), Qt::LeftButton, 1'000'000);
        for (int i = 0; i < 60; ++i) {
            editor.state.move(QPointF(500 + i * 40, 500 + std::sin(i / 5.0) * 300));
            // One frame per move: without this wait several moves could be merged into a single
            // frame and the stroke would cost less than it does for a user.
            editor.frame();
        }
        editor.state.up(QPointF(2900, 500), 1'000'000);
        report(state, timer.nsecsElapsed(), editor.frames - first);
        // Takes the stroke back so that the next iteration again starts from 50 marks. It comes
        // after the report, so it is not in the frame figures.
        editor.state.undo();
    }
}
BENCHMARK(BM_PenStrokeOver50Marks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SelectionDrag(benchmark::State &state)
{
    Editor editor;
    // Drags out a region from (600, 400) to (2600, 1600). Its centre is (1600, 1000), the point
    // where the measured drags press.
    editor.state.down(QPointF(600, 400), Qt::LeftButton, 0);
    editor.state.move(QPointF(2600, 1600));
    editor.state.up(QPointF(2600, 1600), 0);
    editor.frame();
    qint64 at = 1'000'000;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int first = editor.frames;
        // Far apart in time, so that no press counts as a double click.
        at += 10'000;
        editor.state.down(QPointF(1600, 1000), Qt::LeftButton, at);
        for (int i = 0; i < 60; ++i) {
            // The last step is 590 right and 295 down, which would put the region's far corner at
            // (3190, 1895), still on the screen.
            editor.state.move(QPointF(1600 + i * 10, 1000 + i * 5));
            editor.frame();
        }
        // Back to the starting point before the release, so the next iteration's press finds the
        // region where this one did.
        editor.state.move(QPointF(1600, 1000));
        at += 10'000;
        editor.state.up(QPointF(1600, 1000), at);
        report(state, timer.nsecsElapsed(), editor.frames - first);
    }
}
BENCHMARK(BM_SelectionDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Done" on the whole screen with 50 marks, to the exported result; a 1 ms timer on the UI
// thread measures the longest time it went without a turn.
void BM_FinishFullScreen(benchmark::State &state)
{
    double longestStall = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>();
        editor->state.down(QPointF(0, 0), Qt::LeftButton, 0);
        editor->state.move(QPointF(kWidth, kHeight));
        editor->state.up(QPointF(kWidth, kHeight), 0);
        editor->mark();
        // The marks drawn on screen as they were made, as the user saw them before "Done".
        editor->frame();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        // Set before finish() is called, so work finish() does before returning counts as a stall:
        // if it holds the thread for 40 ms, the first tick sees a gap of at least 40 ms.
        qint64 last = clock.nsecsElapsed();
        double stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, (now - last) / 1e6);
            last = now;
        });
        ticker.start();
        (void)editor->state.finish();
        bench::spinUntil([&] { return editor->state.closed(); });
        const double ms = clock.nsecsElapsed() / 1e6;
        ticker.stop();
        if (!editor->state.result())
            state.SkipWithError("no result");
        total += ms;
        ++runs;
        longestStall = std::max(longestStall, stall);
        state.PauseTiming();
        // Tearing down the window and its state happens while timing is paused, as building them
        // did.
        editor.reset();
        state.ResumeTiming();
    }
    // The finish time is an average over the runs, while the stall is the worst of them, so that
    // one long hitch is not averaged away.
    state.counters["finish_ms"] = runs ? total / runs : 0;
    state.counters["longest_ui_stall_ms"] = longestStall;
    state.counters["aim_ms"] = 300;
}
BENCHMARK(BM_FinishFullScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bench::runQuickBenchmarks(argc, argv);
}
