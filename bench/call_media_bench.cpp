// One-to-one video calls between two signed-in clients of the fake service over real webrtcbin
// connections on 127.0.0.1, with 1280×720 test sources at 30 frames a second sent as VP8:
// (a) from accept to the first decoded picture on both sides, over several calls;
// (b) the process CPU of a call over 20 s — both sides run in this one process, so the CPU of
//     each side's media is given by its threads' names (see `cpuOfCall`);
// (c) the longest time between decoded pictures on either receiving side across a recovery
//     whose media never stopped: the realtime link drops, the media path stays, and the
//     recovery still restarts ICE (its first probe only samples). The fake clock follows the
//     real one here, so every wait of the recovery takes its real time.
#include "bench_wait.h"
#include "calls/real_media_call.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

using namespace velmora;
using velmora::bench::spinUntil;
using velmora::bench::wait;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

quint64 pictures(const test::CallClient &c)
{
    return test::received(c.calls->state().value().remote, "video").count;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maxOf(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// 7 (red) and 8 (blue), ready to call each other.
struct MediaCall {
    test::CallFixture f;
    std::shared_ptr<test::CallClient> a;
    std::shared_ptr<test::CallClient> b;

    bool open(benchmark::State &state)
    {
        if (!f.open()) {
            state.SkipWithError("fake service cannot listen");
            return false;
        }
        a = test::realMediaClient(f, QStringLiteral("7"), test::loopbackMedia("red", kWidth, kHeight));
        b = test::realMediaClient(f, QStringLiteral("8"), test::loopbackMedia("blue", kWidth, kHeight));
        wait(a->calls->ready());
        wait(b->calls->ready());
        return true;
    }
    // 7 calls 8 with video; true once 8 rings.
    bool ring()
    {
        wait(a->calls->startCall(test::CallFixture::room(8), true));
        return spinUntil([&] { return b->phase() == CallPhase::incoming; }, 20'000);
    }
    bool picturesOnBothSides(quint64 atLeast = 1)
    {
        return spinUntil([&] { return pictures(*a) >= atLeast && pictures(*b) >= atLeast; }, 30'000);
    }
    // A connected call with pictures arriving on both sides.
    bool connect(benchmark::State &state)
    {
        if (!ring()) {
            state.SkipWithError("the call did not ring");
            return false;
        }
        wait(b->calls->accept());
        if (!spinUntil([&] { return a->phase() == CallPhase::connected && b->phase() == CallPhase::connected; },
                       30'000) ||
            !picturesOnBothSides(30)) {
            state.SkipWithError("the call did not connect");
            return false;
        }
        return true;
    }
    void hangUp()
    {
        wait(a->calls->end());
        spinUntil([&] { return !a->calls->busy() && !b->calls->busy(); }, 20'000);
    }
    ~MediaCall() { f.close(); }
};

void acceptToFirstPictures(benchmark::State &state)
{
    MediaCall call;
    if (!call.open(state))
        return;
    std::vector<double> both, caller, callee;
    for (auto _ : state) {
        state.PauseTiming();
        if (!call.ring()) {
            state.SkipWithError("the call did not ring");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        qint64 atCaller = -1, atCallee = -1;
        wait(call.b->calls->accept());
        const bool seen = spinUntil(
            [&] {
                if (atCaller < 0 && pictures(*call.a) > 0)
                    atCaller = timer.elapsed();
                if (atCallee < 0 && pictures(*call.b) > 0)
                    atCallee = timer.elapsed();
                return atCaller >= 0 && atCallee >= 0;
            },
            30'000);
        if (!seen) {
            state.SkipWithError("no picture arrived");
            return;
        }
        caller.push_back(double(atCaller));
        callee.push_back(double(atCallee));
        both.push_back(double(std::max(atCaller, atCallee)));
        state.PauseTiming();
        call.hangUp();
        state.ResumeTiming();
    }
    state.counters["both_median_ms"] = median(both);
    state.counters["both_max_ms"] = maxOf(both);
    state.counters["caller_median_ms"] = median(caller);
    state.counters["callee_median_ms"] = median(callee);
}

// CPU seconds of every thread of this process by its name (Linux).
std::map<QString, double> threadSeconds()
{
    std::map<QString, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        // Fields 14 and 15 of the line (utime, stime), counted from the state after the name.
        const double seconds = (fields[11].toDouble() + fields[12].toDouble()) / tick;
        out[QString::fromUtf8(line.mid(open + 1, close - open - 1)) + QLatin1Char('#') + tid] = seconds;
    }
    return out;
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void cpuOfCall(benchmark::State &state)
{
    MediaCall call;
    if (!call.open(state) || !call.connect(state))
        return;
    for (auto _ : state) {
        const auto threadsBefore = threadSeconds();
        const double before = processSeconds();
        const quint64 picturesA = pictures(*call.a), picturesB = pictures(*call.b);
        QElapsedTimer timer;
        timer.start();
        spinUntil([&] { return timer.elapsed() >= 20'000; }, 21'000);
        const double seconds = double(timer.elapsed()) / 1000.0;
        const double cpu = processSeconds() - before;
        const auto threadsAfter = threadSeconds();
        state.counters["cpu_percent_process"] = cpu * 100.0 / seconds;
        state.counters["fps_at_caller"] = double(pictures(*call.a) - picturesA) / seconds;
        state.counters["fps_at_callee"] = double(pictures(*call.b) - picturesB) / seconds;
        for (const auto &[name, after] : threadsAfter) {
            const auto it = threadsBefore.find(name);
            const double used = after - (it == threadsBefore.end() ? 0 : it->second);
            if (used * 100.0 / seconds >= 1)
                std::fprintf(stderr, "%-28s %5.1f %%\n", qPrintable(name), used * 100.0 / seconds);
        }
    }
    call.hangUp();
}

// The longest time between two decoded pictures of a remote camera while `measuring`.
struct PictureGaps {
    std::mutex mutex;
    std::chrono::steady_clock::time_point last{};
    std::chrono::steady_clock::duration longest{};
    quint64 count = 0;
    void picture()
    {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (count++)
            longest = std::max(longest, now - last);
        last = now;
    }
    void reset()
    {
        std::lock_guard lock(mutex);
        count = 0;
        longest = {};
    }
    double longestMs()
    {
        std::lock_guard lock(mutex);
        return std::chrono::duration<double, std::milli>(longest).count();
    }
    quint64 pictures()
    {
        std::lock_guard lock(mutex);
        return count;
    }
};

void recoveryGap(benchmark::State &state)
{
    MediaCall call;
    if (!call.open(state) || !call.connect(state))
        return;
    // The fake clock follows the real one: the link's retries and the recovery's attempts wait
    // as long as they would for a user.
    QElapsedTimer real;
    real.start();
    qint64 followed = 0;
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] {
        const qint64 now = real.elapsed();
        call.f.clock->advance(std::chrono::milliseconds(now - followed));
        followed = now;
    });
    follow.start(5);

    // The remote camera tracks outlive the connection's rebuilds.
    PictureGaps atCaller, atCallee;
    const auto cameraOf = [](const test::CallClient &c) {
        return std::dynamic_pointer_cast<VideoFrames>(test::trackOf(c.calls->state().value().remote, "video"));
    };
    const auto framesA = cameraOf(*call.a), framesB = cameraOf(*call.b);
    if (!framesA || !framesB) {
        state.SkipWithError("no remote camera");
        return;
    }
    const int watchA = framesA->watchFrames([&] { atCaller.picture(); });
    const int watchB = framesB->watchFrames([&] { atCallee.picture(); });

    std::vector<double> gaps, recovered;
    for (auto _ : state) {
        atCaller.reset();
        atCallee.reset();
        QElapsedTimer timer;
        timer.start();
        call.f.realtime->dropLinks();
        const bool back =
            spinUntil([&] { return call.a->phase() != CallPhase::connected || call.b->phase() != CallPhase::connected; },
                      10'000) &&
            spinUntil([&] { return call.a->phase() == CallPhase::connected && call.b->phase() == CallPhase::connected; },
                      60'000);
        recovered.push_back(double(timer.elapsed()));
        // Pictures flow again on both sides, and for a while, so that a late stall counts too.
        const quint64 afterA = atCaller.pictures(), afterB = atCallee.pictures();
        if (!back || !spinUntil([&] { return atCaller.pictures() > afterA + 60 && atCallee.pictures() > afterB + 60; },
                                30'000)) {
            state.SkipWithError("the call did not recover");
            break;
        }
        gaps.push_back(std::max(atCaller.longestMs(), atCallee.longestMs()));
    }
    framesA->unwatchFrames(watchA);
    framesB->unwatchFrames(watchB);
    state.counters["gap_median_ms"] = median(gaps);
    state.counters["gap_max_ms"] = maxOf(gaps);
    state.counters["drop_to_connected_median_ms"] = median(recovered);
    if (!call.a->eventCodes().isEmpty() || !call.b->eventCodes().isEmpty())
        state.SkipWithError("a recovery ended in an event");
    follow.stop();
    call.hangUp();
}

} // namespace

BENCHMARK(acceptToFirstPictures)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
BENCHMARK(cpuOfCall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(recoveryGap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
