// The avatar from an 8000 x 6000 JPEG file to the crop page, then 120 drag frames in the
// software renderer: decode time (aim 1 s), the process's peak memory (aim 200 MB) and the
// longest stall of the UI thread over the whole road (aim under 16 ms).

#include "quick_bench.h"
#include "stall_watch.h"
#include "core/format/format.h"
#include "core/state/providers.h"
#include "data/avatar_picture.h"
#include "pages/profile_page/avatar_crop_page_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

namespace {

QString g_photo;

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_PhotoToCropAndDrag(benchmark::State &state)
{
    for (auto _ : state) {
        ProviderContainer container;
        QQuickWindow window;
        window.resize(800, 600);
        AvatarCropPageState crop(container);
        auto *picture = new CropPicture(window.contentItem());
        picture->setCrop(&crop);
        int frames = 0;
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        window.show();
        bench::spinUntil([&] { return frames > 0; });

        bench::StallWatch stalls;
        QElapsedTimer decode;
        decode.start();
        QByteArray bytes = bench::wait(readPickedFileBytes(PickedFile{g_photo, QStringLiteral("photo.jpg"), std::nullopt},
                                                           avatar::kMaxFileBytes + 1));
        const AvatarSource source = bench::wait(loadAvatarSource(std::move(bytes)));
        const double decodeMs = decode.nsecsElapsed() / 1e6;
        crop.setSource(QVariant::fromValue(source));
        crop.setArea(800, 600);
        bench::spinUntil([&] { return crop.ready(); });

        const auto place = [&] {
            const QRectF r = crop.picture();
            picture->setPosition(r.topLeft());
            picture->setSize(r.size());
        };
        place();
        crop.beginGesture(400, 300);
        for (int i = 1; i <= 120; ++i) {
            stalls.note();
            crop.updateGesture(400 + 3 * i, 300 + std::sin(i / 10.0) * 40, 1 + i / 240.0);
            place();
            const int target = frames + 1;
            bench::spinUntil([&] { return frames >= target; }, 1000);
        }
        crop.endGesture();
        state.counters["decode_ms"] = decodeMs;
        state.counters["longest_stall_ms"] = stalls.longest / 1e6;
        state.counters["peak_MiB"] = peakMiB();
        state.counters["frames"] = 120;
    }
}
BENCHMARK(BM_PhotoToCropAndDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

// Made in a child process, so that the picture's own 192 MB never count in the peak.
bool writePhoto(const QString &path, int argc, char **argv)
{
    const pid_t child = fork();
    if (child == 0) {
        QCoreApplication app(argc, argv);
        // A photo with detail everywhere, so the decoder does a photo's work.
        QImage photo(8000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, ((x ^ y) / 5) & 255);
        }
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        _exit(writer.write(photo) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_photo = dir.filePath(QStringLiteral("photo.jpg"));
    if (!writePhoto(g_photo, argc, argv))
        return 1;
    return bench::runQuickBenchmarks(argc, argv);
}
