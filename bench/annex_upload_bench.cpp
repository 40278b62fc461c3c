// An 8 MiB licence through the chunked annex upload to the fake service (on its own thread):
// the longest stall of the UI thread (aim under 16 ms) and the total time against 32 bare
// POSTs of the same bytes in the same slices (aim within 1.5x).

#include "service_thread.h"
#include "bench_wait.h"
#include "core/api/api_client.h"
#include "core/tst_api_fixture.h"
#include "data/applications_repository.h"
#include "data/repository_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Both benchmarks send the same generated bytes to a fake service, one through
// ApplicationsRepository::uploadLicense and one as a plain loop of POSTs that serves as the
// baseline. Each starts its own service thread first, because Client is built from the url and
// token that thread fills in. StallProbe lives for one upload and ticks on the event loop that
// bench::wait turns, so a late tick shows how long the UI thread was held.
const QString kBareOperation = QStringLiteral("user@qel_service_user_bench_bare");
constexpr qsizetype kLicenseSize = 8 * 1024 * 1024;
constexpr qsizetype kSlice = 262'144;

QByteArray licenseBytes()
{
    QByteArray bytes(kLicenseSize, Qt::Uninitialized);
    // The i / 4099 term breaks the 256-byte period, without which each slice would hold identical
    // bytes: i = 3 gives 137, while i = 4099, equal to it modulo 256, gives 138.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 4099) & 0xff);
    return bytes;
}

// The longest gap between turns of a 1 ms timer on the UI thread while it runs.
struct StallProbe {
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 longest = 0;
    StallProbe()
    {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(1);
    }
    qint64 stop()
    {
        timer.stop();
        // A block that lasts until the end has no later tick to close it, so the open gap counts
        // too: last tick at 40 ms and stop at 70 ms gives at least 30.
        return std::max(longest, clock.elapsed() - last);
    }
};

struct Client {
    test::TestStore store;
    std::shared_ptr<test::TokenSessions::Shared> sessions = std::make_shared<test::TokenSessions::Shared>();
    std::shared_ptr<ApiClient> api;
    explicit Client(const bench::ServiceThread &service)
    {
        sessions->token = service.token;
        api = std::make_shared<ApiClient>(store, service.url, nullptr, test::TokenSessions::factory(sessions));
    }
};

// Both parameters are taken by value, so the coroutine frame keeps them alive across each
// co_await.
QCoro::Task<> barePosts(std::shared_ptr<ApiClient> api, QByteArray bytes)
{
    // Each POST is awaited before the next slice is cut, so one request is in flight at a time;
    // offsets run from 0 to 8126464.
    for (qsizetype offset = 0; offset < bytes.size(); offset += kSlice) {
        Json body = Json::object();
        body["offset"] = offset;
        body["content"] = bytes.mid(offset, kSlice).toBase64().toStdString();
        co_await api->call(kBareOperation, QStringLiteral("POST"), Json::object(), std::move(body));
    }
}

void registerBare(fake::FakeService &service)
{
    service.on(kBareOperation, [](const fake::FakeRequest &) { return Json::object(); }, true);
}

void licenseUpload(benchmark::State &state)
{
    bench::ServiceThread service(registerBare);
    Client client(service);
    const QByteArray bytes = licenseBytes();
    ApplicationsRepository repository(client.api);
    double longest = 0;
    for (auto _ : state) {
        StallProbe probe;
        const std::int64_t annex = bench::wait(repository.uploadLicense(bytes, QStringLiteral("license.jpg")));
        longest = std::max(longest, double(probe.stop()));
        if (annex < 1)
            state.SkipWithError("no annex");
    }
    state.counters["longest_stall_ms"] = longest;
}

void barePostsOfTheSameBytes(benchmark::State &state)
{
    bench::ServiceThread service(registerBare);
    Client client(service);
    const QByteArray bytes = licenseBytes();
    for (auto _ : state)
        bench::wait(barePosts(client.api, bytes));
    // The division is exact, 8388608 / 262144 = 32, so no shorter last slice is left out of the
    // count.
    state.counters["posts"] = double(kLicenseSize / kSlice);
}

} // namespace

BENCHMARK(licenseUpload)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(barePostsOfTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed; a value
    // the user has set is kept.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen"
                                                                               : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
