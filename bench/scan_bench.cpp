// Scanning: a 4000 x 3000 JPEG photo holding a QR code from the picked file to the target it
// opens (aim under 1 s, the UI thread never stalled 16 ms or more), and one 1280 x 720 camera
// frame decoded (aim under 60 ms).

#include "quick_bench.h"
#include "stall_watch.h"
#include "core/config/app_config.h"
#include "core/format/share_links.h"
#include "data/scan_target.h"
#include "ui/qr_code.h"
#include "ui/qr_scan_image.h"

#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

using namespace velmora;

namespace {

// Paints a textured picture with a QR code in its middle and times how long reading the code
// takes. main sets the photo path and passes runQuickBenchmarks a callback that writes the large
// picture there as a JPEG. The first benchmark takes that file through decoding, the choice of one
// text and its mapping to a target; the second decodes a picture held in memory, with no file
// involved.
QString g_photo;
const QString kText = QStringLiteral("https://api.qimulinli.cn/qel_voip?post=42");

// A picture of `size` with detail everywhere and the code, `side` wide, in its middle.
QImage pictureWithCode(QSize size, int side)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Each channel varies within 64 levels, red from 90 to 153 for example, so the background
        // has texture but stays clear of pure black and white.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(90 + ((x * 7 + y) & 63), 110 + ((y * 3) & 63), 100 + (((x ^ y) / 5) & 63));
    }
    const QrModules m = encodeQr(kText);
    // Four blank modules are left on each side as the quiet zone a QR reader needs. A 29-module
    // code gives 37 cells, so a side of 1200 makes a module about 32.4 pixels wide.
    const int cells = m.size + 8;
    const double module = double(side) / cells;
    const QPointF origin((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    QPainter p(&image);
    p.fillRect(QRectF(origin, QSizeF(side, side)), Qt::white);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y))
                p.fillRect(QRectF(origin.x() + (x + 4) * module, origin.y() + (y + 4) * module, module, module),
                           Qt::black);
    return image;
}

void BM_PickToDispatch(benchmark::State &state)
{
    for (auto _ : state) {
        bench::StallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        const QStringList values = bench::wait(decodeQrFile(g_photo));
        const std::optional<QString> text = firstScannedText(values);
        const ScanTarget target = scanTargetOf(text.value_or(QString()), serviceBaseUrl());
        const double ms = clock.nsecsElapsed() / 1e6;
        // Closes the last gap by hand: the work since the timer's last turn has not been recorded
        // yet.
        stalls.note();
        if (target.kind != ScanTargetKind::Post) {
            state.SkipWithError("the code was not read");
            return;
        }
        state.counters["pick_to_dispatch_ms"] = ms;
        state.counters["longest_stall_ms"] = stalls.longest / 1e6;
    }
}
BENCHMARK(BM_PickToDispatch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CameraFrame(benchmark::State &state)
{
    // Drawn before the loop, so the iterations time decoding alone.
    const QImage frame = pictureWithCode(QSize(1280, 720), 360);
    for (auto _ : state) {
        const QStringList values = decodeQrTexts(frame);
        // The whole list must match, so an extra or misread text fails the run too.
        if (values != QStringList{kText}) {
            state.SkipWithError("the code was not read");
            return;
        }
    }
}
BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_photo = dir.filePath(QStringLiteral("photo.jpg"));
    return bench::runQuickBenchmarks(argc, argv, [] {
        QImageWriter writer(g_photo, "jpeg");
        writer.setQuality(90);
        writer.write(pictureWithCode(QSize(4000, 3000), 1200));
    });
}
