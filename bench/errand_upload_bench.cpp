// A 20 MiB document through the upload field to the fake service (on its own thread, so
// its work is not counted), with the longest stall of the UI thread from the pick to the
// annex id.

#include "bench_wait.h"
#include "core/api/api_client.h"
#include "core/format/format.h"
#include "core/state/providers.h"
#include "core/tst_api_fixture.h"
#include "data/repository_fixture.h"
#include "service_thread.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/upload_field.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Writes a patterned file once, then uploads it in each iteration through a fresh container and
// upload field. The field gets the file from a stubbed source and sends it with a real ApiClient
// to the service thread. Meanwhile a 1 ms timer on the UI thread records the widest gap between
// its ticks, which is reported as the longest stall.
void upload20MiB(benchmark::State &state)
{
    bench::ServiceThread service;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        // The scope closes the file, flushing its last bytes, before anything reads its size or
        // content.
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 20; ++i) {
            for (qsizetype b = 0; b < block.size(); ++b)
                block[b] = char((b * 31 + i) & 0xff);
            out.write(block);
        }
    }
    test::TestStore store;
    auto sessions = std::make_shared<test::TokenSessions::Shared>();
    sessions->token = service.token;
    double longest = 0;
    int chunks = 0;
    for (auto _ : state) {
        ProviderContainer container;
        const QUrl url = service.url;
        // The store is captured by reference because it outlives the container; the URL and the
        // sessions are copied into the factory.
        container.overrideWith(apiClientProvider, [&store, url, sessions](Ref &) {
            return std::make_shared<ApiClient>(store, url, nullptr, test::TokenSessions::factory(sessions));
        });
        container.overrideWithValue(errandBootProvider, ErrandBoot::fromJson(Json{{"chunk_bytes", 65536}}));
        UploadFieldState field(container);
        field.setMaxFiles(1);
        // Stands in for the file dialog and answers at once with the prepared path.
        field.setFileSource([path](bool) -> QCoro::Task<std::vector<UploadFieldState::ChosenFile>> {
            co_return std::vector<UploadFieldState::ChosenFile>{
                {PickedFile{path, QStringLiteral("report.pdf"), std::nullopt}, QFileInfo(path).size()}};
        });
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // A tick at 4 ms followed by one at 31 ms records a stall of 27. The timer's own 1 ms
            // interval is part of each gap.
            stall = std::max(stall, now - last);
            last = now;
        });
        probe.start(1);
        field.pick();
        // The list can still be empty just after the pick, so that is tested before front() is
        // used. The limit is five minutes.
        const bool settled = bench::spinUntil(
            [&] { return !field.uploads().empty() && !field.uploads().front()->uploading(); }, 300'000);
        probe.stop();
        // Counts the gap since the last tick as well, or a stall that lasted until the upload
        // ended would be lost.
        stall = std::max(stall, clock.elapsed() - last);
        longest = std::max(longest, double(stall));
        if (!settled || !field.uploads().front()->annexId)
            state.SkipWithError("the upload did not finish");
        // Rounds up to whole chunks of the size configured above: 20,971,520 bytes give 320, and
        // one byte more would give 321.
        chunks = int((field.uploads().front()->size + 65535) / 65536);
        container.dispose();
    }
    state.counters["chunks"] = chunks;
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

BENCHMARK(upload20MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    // Must precede QGuiApplication, which reads the platform when constructed. A value already set
    // is kept.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen"
                                                                               : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
