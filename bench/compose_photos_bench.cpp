// Six 4000 x 3000 JPEG photos from the compose page's pick to six tiles: each read, prepared
// on a worker and uploaded in 256 KiB slices to the fake service (on its own thread, so its
// work is not counted). Reports the total time and the UI thread's longest stall.

#include "bench_wait.h"
#include "core/api/api_client.h"
#include "core/format/format.h"
#include "core/state/providers.h"
#include "core/tst_api_fixture.h"
#include "data/community_repository.h"
#include "data/repository_fixture.h"
#include "pages/community/community_compose_state.h"
#include "service_thread.h"
#include "stall_watch.h"
#include "state/session.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// The pictures, the service and the token are made once, before the timed loop, so drawing and
// encoding the JPEGs costs no measured time. Each iteration then builds a page of its own and
// waits for addPhotos to finish.
void sixPhotos(benchmark::State &state)
{
    bench::ServiceThread service;
    QTemporaryDir dir;
    std::vector<PickedFile> files;
    std::vector<qint64> lengths;
    for (int i = 0; i < 6; ++i) {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&photo);
        // Thirty bands of 100 pixels fill the 3,000 rows. The modulo keeps the hue within 0 to
        // 359: band 29 of photo 5 gives 348 + 200 = 548, which becomes 188.
        for (int band = 0; band < 30; ++band)
            painter.fillRect(0, band * 100, 4000, 100, QColor::fromHsv((band * 12 + i * 40) % 360, 160, 200));
        painter.end();
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QImageWriter(path, "jpeg").write(photo);
        files.push_back(PickedFile{path, QFileInfo(path).fileName(), std::nullopt});
        // Entry i of lengths belongs to entry i of files, so both lists must grow together.
        lengths.push_back(QFileInfo(path).size());
    }
    test::TestStore store;
    auto sessions = std::make_shared<test::TokenSessions::Shared>();
    sessions->token = service.token;
    double longest = 0;
    for (auto _ : state) {
        // A fresh container and page start without photos, which the check for exactly six below
        // relies on. The override comes before the page is built from the container.
        ProviderContainer container;
        auto client = std::make_shared<ApiClient>(store, service.url, nullptr, test::TokenSessions::factory(sessions));
        container.overrideWithValue(communityRepositoryProvider, std::make_shared<CommunityRepository>(client));
        CommunityComposeState page(container);
        // Started after the setup, so that building the client and the page does not count as a
        // stall, though it does count in the iteration's time.
        bench::StallWatch watch;
        bench::wait(page.addPhotos(files, lengths));
        watch.note();
        longest = std::max(longest, double(watch.longest) / 1e6);
        if (page.photoIds().size() != 6)
            state.SkipWithError("six tiles did not come");
        container.dispose();
    }
    // The worst stall of all iterations, not their mean.
    state.counters["longest_stall_ms"] = longest;
}

} // namespace

BENCHMARK(sixPhotos)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable must be
    // set before that. A value already in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen"
                                                                               : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
