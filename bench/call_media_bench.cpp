// One-to-one video calls between two signed-in clients of the fake service over real webrtcbin
// connections on 127.0.0.1, with 1280×720 test sources at 30 frames a second sent as VP8:
// (a) from accept to the first decoded picture on both sides, over several calls;
// (b) the CPU of each side over 20 s of a call: the callee runs in a second process (this
//     program started again), so each process's CPU time is one side's;
// (c) the longest time between decoded pictures on either receiving side across a recovery
//     whose media never stopped: the realtime link drops, the media path stays, and the
//     recovery still restarts ICE (its first probe only samples). The fake clock follows the
//     real one here, so every wait of the recovery takes its real time.
#include "bench_wait.h"
#include "calls/real_media_call.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/resource.h>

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

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kCpuSeconds = 20;

// The callee of `cpuPerSide`, this program started again with
// --callee <service address> <token of 8> <file of the service's test authority>: answers the
// call, then writes its own process CPU over kCpuSeconds and leaves when the call is over.
int calleeMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    QFile authority(args[4]);
    if (!authority.open(QIODevice::ReadOnly))
        return 2;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromData(authority.readAll()));
    QSslConfiguration::setDefaultConfiguration(ssl);

    FakeClock clock(QDateTime::currentMSecsSinceEpoch());
    auto b = test::CallFixture::signedIn(QStringLiteral("8"), args[3], QUrl(args[2]), clock);
    if (!test::CallFixture::waitOnline(*b, clock))
        return 3;
    test::useRealMedia(*b, test::loopbackMedia("blue", kWidth, kHeight));
    b->makeController(clock);
    wait(b->calls->ready());
    const auto say = [](const QByteArray &line) {
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    say("ready");
    if (!spinUntil([&] { return b->phase() == CallPhase::incoming; }, 30'000))
        return 4;
    wait(b->calls->accept());
    if (!spinUntil([&] { return b->phase() == CallPhase::connected && pictures(*b) >= 30; }, 30'000))
        return 5;
    // What the start held back has arrived by then: the figures are those of a running call.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() >= 3000; }, 4000);
    say("measuring");
    const double before = processSeconds();
    const quint64 seen = pictures(*b);
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() >= kCpuSeconds * 1000; }, kCpuSeconds * 1000 + 1000);
    const double seconds = double(timer.elapsed()) / 1000.0;
    say("callee " + QByteArray::number((processSeconds() - before) * 100.0 / seconds) + ' ' +
        QByteArray::number(double(pictures(*b) - seen) / seconds));
    spinUntil([&] { return !b->calls->busy(); }, 30'000);
    wait(b->calls->dispose());
    wait(b->socket->dispose());
    return 0;
}

// Each side in a process of its own, so that each process's CPU is one side's media (the
// caller's process also runs the fake service, idle but for the link's pings once the call runs).
void cpuPerSide(benchmark::State &state)
{
    test::CallFixture f;
    if (!f.open()) {
        state.SkipWithError("fake service cannot listen");
        return;
    }
    auto a = test::realMediaClient(f, QStringLiteral("7"), test::loopbackMedia("red", kWidth, kHeight));
    wait(a->calls->ready());
    QTemporaryDir dir;
    QFile authority(dir.filePath(QStringLiteral("authority.pem")));
    if (!authority.open(QIODevice::WriteOnly) || authority.write(fake::testTls().authority.toPem()) <= 0) {
        state.SkipWithError("cannot write the test authority");
        return;
    }
    authority.close();
    QProcess callee;
    callee.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    callee.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--callee"), f.service->baseUrl().toString(),
                  f.service->accounts().signIn(QStringLiteral("8")), authority.fileName()});
    // The callee's next line that begins with `prefix`; empty when none comes in time.
    const auto line = [&callee](const char *prefix, int timeoutMs) {
        QByteArray found;
        spinUntil(
            [&] {
                while (found.isEmpty() && callee.canReadLine()) {
                    const QByteArray l = callee.readLine().trimmed();
                    if (l.startsWith(prefix))
                        found = l;
                }
                return !found.isEmpty() || callee.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    };
    if (line("ready", 30'000).isEmpty()) {
        state.SkipWithError("the callee did not start");
        return;
    }
    wait(a->calls->startCall(test::CallFixture::room(8), true));
    for (auto _ : state) {
        if (line("measuring", 60'000).isEmpty()) {
            state.SkipWithError("the call did not connect");
            break;
        }
        const double before = processSeconds();
        const quint64 seen = pictures(*a);
        QElapsedTimer timer;
        timer.start();
        const QList<QByteArray> result = line("callee", kCpuSeconds * 1000 + 10'000).split(' ');
        const double seconds = double(timer.elapsed()) / 1000.0;
        const double cpu = processSeconds() - before;
        if (result.size() != 3) {
            state.SkipWithError("the callee gave no figures");
            break;
        }
        state.counters["caller_cpu_percent"] = cpu * 100.0 / seconds;
        state.counters["callee_cpu_percent"] = result[1].toDouble();
        state.counters["fps_at_caller"] = double(pictures(*a) - seen) / seconds;
        state.counters["fps_at_callee"] = result[2].toDouble();
    }
    wait(a->calls->end());
    if (!callee.waitForFinished(20'000))
        callee.kill();
    f.close();
}

// The longest time between two decoded pictures of a remote camera since `reset` (counted on
// the decoding thread; a watched track also keeps a copy of each picture, as the call view does).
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
BENCHMARK(cpuPerSide)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(recoveryGap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--callee") == 0)
        return calleeMain(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
