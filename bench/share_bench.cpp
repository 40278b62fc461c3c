// Screen sharing between two signed-in clients over real webrtcbin connections on 127.0.0.1
// (the fake service, test sources): (a) the viewer hides the screen until the sharer's screen
// pictures stop arriving; (b) auto to smooth until the viewer measures 30 frames a second;
// (c) the process CPU of a 1080p15 share at 2.5 Mbit/s; (d) with an X display, the picker's
// longest UI stall while it refreshes a list of 30 windows.
#include "bench_wait.h"
#include "calls/call_fixture.h"
#include "calls/webrtc_call_media.h"
#include "calls/webrtc_peer.h"
#include "pages/calls/share_views_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xcb/xcb.h>

using namespace velmora;
using velmora::bench::spinUntil;
using velmora::bench::wait;

namespace {

// Sets up a call between two clients in this process and measures its screen share from the
// receiving end. ShareCall::open brings the call to the point where pictures flow; the benchmarks
// then change a setting and watch the count from screenPictures, whose differences give rates and
// stopping times. The waits turn this thread's event loop, which the clients need to make
// progress. The picker benchmark stands apart: it makes its own X windows and times the gaps
// between timer ticks during a refresh.
MediaEngineOptions shareEngine(int width, int height)
{
    MediaEngineOptions options;
    options.testSources = true;
    options.width = width;
    options.height = height;
    options.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    options.playSound = false;
    return options;
}

// A running total for the first video track of the screen the client receives, so callers compare
// two readings. It is 0 while there is no remote screen or no video track in it.
quint64 screenPictures(const test::CallClient &c)
{
    const std::shared_ptr<MediaStream> screen = c.calls->state().value().remoteScreen;
    if (screen)
        for (const auto &t : screen->tracks())
            if (t->kind() == QLatin1String("video"))
                return receivedMedia(*t).count;
    return 0;
}

// User plus system time of the whole process, all threads included, so both clients and the fake
// service count: 3.2 s user and 0.4 s system give 3.6.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Two clients in a video call, 7 sharing a test screen of the given size.
struct ShareCall {
    // Declared before the clients, so it is destroyed after them; the destructor closes it first,
    // while they still exist.
    test::CallFixture f;
    std::shared_ptr<test::CallClient> a;
    std::shared_ptr<test::CallClient> b;

    // Returns true once the screen is arriving at b. On false the benchmark has already been
    // marked as skipped, and the caller must return without entering its loop.
    bool open(benchmark::State &state, int width, int height)
    {
        if (!f.open()) {
            state.SkipWithError("fake service cannot listen");
            return false;
        }
        // The first pass fills a and the second b, so user 7 calls and shares while user 8 answers
        // and watches.
        for (const char *user : {"7", "8"}) {
            auto c = f.client(QString::fromLatin1(user), false);
            const MediaEngineOptions engine = shareEngine(width, height);
            c->realMedia = std::make_shared<WebRtcCallMedia>(engine);
            c->realPeers = WebRtcPeer::factory(gstPeerConnections(engine));
            c->makeController(*f.clock);
            wait(c->calls->ready());
            (a ? b : a) = c;
        }
        wait(a->calls->startCall(test::CallFixture::room(8), true));
        // The end of startCall on a's side does not show that b has been told, so b accepts after
        // its own phase says the call is coming in.
        spinUntil([&] { return b->phase() == CallPhase::incoming; });
        wait(b->calls->accept());
        if (!spinUntil([&] { return a->phase() == CallPhase::connected && b->phase() == CallPhase::connected; })) {
            state.SkipWithError("the call did not connect");
            return false;
        }
        wait(a->calls->startScreenShare(QStringLiteral("screen:0")));
        // Waits for more than ten pictures, so that measurements begin on a running stream and not
        // on its first picture.
        if (!spinUntil([&] { return screenPictures(*b) > 10; })) {
            state.SkipWithError("the screen did not arrive");
            return false;
        }
        return true;
    }
    ~ShareCall() { f.close(); }
};

// Frames the viewer received over the next `ms`.
double measuredRate(const test::CallClient &viewer, int ms)
{
    // Divides by the time that really passed, not by the time asked for: 15 pictures in 510 ms are
    // 29.4 a second. The spin limit is 1000 above `ms`, so the condition ends the wait and not the
    // limit.
    const quint64 before = screenPictures(viewer);
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
    return double(screenPictures(viewer) - before) * 1000.0 / double(timer.elapsed());
}

void hiddenToBytesStopping(benchmark::State &state)
{
    ShareCall call;
    if (!call.open(state, 640, 360))
        return;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        call.b->calls->setWatching(false);
        // Stopped: nothing new for 500 ms; the time is that of the last picture.
        quint64 last = screenPictures(*call.b);
        qint64 lastAt = 0;
        QElapsedTimer quiet;
        quiet.start();
        // Each new picture moves lastAt and restarts the quiet period. With pictures at 40 and 120
        // ms the loop ends at about 620 ms but 120 is recorded; if none arrives after hiding, 0
        // is.
        spinUntil([&] {
            const quint64 now = screenPictures(*call.b);
            if (now != last) {
                last = now;
                lastAt = timer.elapsed();
                quiet.restart();
            }
            return quiet.elapsed() >= 500;
        });
        total += double(lastAt);
        state.PauseTiming();
        // Shows the screen again and waits for more than five new pictures, so the next iteration
        // hides a stream that is flowing.
        call.b->calls->setWatching(true);
        const quint64 resumed = screenPictures(*call.b);
        spinUntil([&] { return screenPictures(*call.b) > resumed + 5; });
        state.ResumeTiming();
    }
    state.counters["hide_to_stop_ms"] = total / double(state.iterations());
}

void autoToSmoothThirtyFps(benchmark::State &state)
{
    ShareCall call;
    if (!call.open(state, 640, 360))
        return;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        call.a->calls->applyQualities(ShareQuality::Smooth, WatchQuality::Auto);
        // Measures in windows of half a second, so the result moves in steps of about 500 ms. 14
        // pictures in a window already make 28 a second, which leaves room for one falling just
        // outside it. If the rate is not reached, the loop ends after 20 s and the time spent is
        // recorded.
        while (timer.elapsed() < 20'000 && measuredRate(*call.b, 500) < 28) {
        }
        total += double(timer.elapsed());
        state.PauseTiming();
        // A new call each time would measure the connection; the capture rate never goes down,
        // so later rounds measure only the re-tune.
        call.a->calls->applyQualities(ShareQuality::Auto, WatchQuality::Auto);
        state.ResumeTiming();
    }
    state.counters["to_30fps_ms"] = total / double(state.iterations());
}

void cpuOf1080pShare(benchmark::State &state)
{
    ShareCall call;
    if (!call.open(state, 1920, 1080))
        return;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        spinUntil([&] { return timer.elapsed() >= 10'000; }, 11'000);
        // CPU seconds over wall seconds: 5 s of CPU in 10 s is 50 percent. Work on several cores
        // adds up, so the figure can pass 100.
        state.counters["cpu_percent_both_sides"] = (cpuSeconds() - before) * 100.0 / (double(timer.elapsed()) / 1000.0);
    }
}

void pickerStallWithThirtyWindows(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 30; ++i) {
        const xcb_window_t id = xcb_generate_id(x);
        // Grey shades from 0x000000 to 0xE0E0E0, repeated after 15 windows.
        const uint32_t colour[] = {uint32_t(0x101010 * (i % 15))};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, id, screen->root, 20 * i, 10 * i, 640, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, colour);
        const QByteArray name = "window " + QByteArray::number(i);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(name.size()),
                            name.constData());
        xcb_map_window(x, id);
        windows.push_back(id);
    }
    // xcb buffers requests, so without the flush the windows might not have reached the server
    // when the picker looks for them.
    xcb_flush(x);
    ProviderContainer container;
    {
        SourcePickerState picker(container, Clock::system());
        // Lets the picker's first load finish, so that it does not overlap the refreshes being
        // timed.
        spinUntil([&] { return !picker.loading(); });
        std::shared_ptr<CaptureSources> sources = container.read(captureSourcesProvider);
        for (auto _ : state) {
            // The longest gap between two ticks of a 1 ms timer while the refresh runs.
            QElapsedTimer gap;
            gap.start();
            qint64 longest = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                // restart() returns the whole milliseconds since the previous tick and starts the
                // next gap in one step, so no time is lost between gaps.
                longest = std::max(longest, gap.restart());
            });
            tick.start(1);
            wait(sources->refresh());
            tick.stop();
            state.counters["longest_stall_ms"] = double(longest);
        }
    }
    // The block above has ended, so the picker is gone before the container it was built on is
    // disposed.
    container.dispose();
    for (xcb_window_t id : windows)
        xcb_destroy_window(x, id);
    xcb_flush(x);
    xcb_disconnect(x);
}

} // namespace

// Wall time is used here because these benchmarks mostly wait for timers and other threads, which
// the main thread's CPU time would not show.
BENCHMARK(hiddenToBytesStopping)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(autoToSmoothThirtyFps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(cpuOf1080pShare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(pickerStallWithThirtyWindows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
