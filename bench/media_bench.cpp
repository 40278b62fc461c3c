// The media views: a 4000 x 3000 JPEG to its first frame at view size against a full decode,
// with the UI thread's longest stall meanwhile; wheel zoom and pan over a 24-megapixel picture
// frame by frame in the software renderer (against 60 fps); and "openMediaPreview" to the
// preview window's first frame, cold and warm (aim: warm under 300 ms).
#include "app.h"
#include "kestrio_ui/kit_qml.h"
#include "ui/views.h"
#include "preview_window.h"
#include "quick_bench.h"
#include "ui/media_preview/desktop_preview.h"
#include "ui/media_preview/media_views.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace velmora;

namespace {

QByteArray encoded(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(230, 180, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 60; ++i)
        painter.fillRect(QRect((i * 613) % width, (i * 379) % height, width / 20, height / 20), QColor::fromHsv(i * 6, 160, 220));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

const QByteArray &jpeg12mp()
{
    static const QByteArray bytes = encoded(4000, 3000, "JPEG");
    return bytes;
}

void BM_JpegFullDecode(benchmark::State &state)
{
    for (auto _ : state) {
        const QImage image = QImage::fromData(jpeg12mp());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_JpegFullDecode)->Unit(benchmark::kMillisecond);

void BM_JpegAtViewSize(benchmark::State &state)
{
    for (auto _ : state) {
        const QImage image = MediaPicture::decode(QString(), jpeg12mp(), QSizeF(800, 600), 0, 1.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_JpegAtViewSize)->Unit(benchmark::kMillisecond);

// The picture item in a window: from the bytes to its first painted frame, and the longest the
// event loop went without turning meanwhile (the decode runs on a worker).
void BM_JpegToFirstFrameInWindow(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(800, 600);
        MediaPicture picture(window.contentItem());
        picture.setSize(QSizeF(800, 600));
        window.show();
        int frames = 0;
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        bench::spinUntil([&] { return frames > 0; }, 5000);
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        ticks.start();
        picture.setBytes(jpeg12mp());
        bench::spinUntil([&] { return picture.ready(); }, 20000);
        const int before = frames;
        bench::spinUntil([&] { return frames > before; }, 2000);
        ticks.stop();
    }
    state.counters["longest_ui_stall_ms"] = longest;
}
BENCHMARK(BM_JpegToFirstFrameInWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// Wheel steps and drags over a 24-megapixel picture, one a frame.
void BM_ZoomAndPan24Megapixels(benchmark::State &state)
{
    static const QByteArray png = encoded(6000, 4000, "PNG");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmora.Ui\nWindow { width: 1000; height: 700; visible: true\n"
                      "  property alias zoomable: z\n  property alias picture: p\n"
                      "  ZoomableMedia { id: z; anchors.fill: parent\n    MediaPicture { id: p; anchors.fill: parent } } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    auto *picture = root->property("picture").value<MediaPicture *>();
    auto *zoomable = root->property("zoomable").value<QQuickItem *>();
    auto *zoom = zoomable ? zoomable->property("zoom").value<ZoomModel *>() : nullptr;
    if (!picture || !zoom) {
        state.SkipWithError("the zoomable picture did not load");
        return;
    }
    picture->setBytes(png);
    if (!bench::spinUntil([&] { return picture->ready(); }, 30000)) {
        state.SkipWithError("the picture did not decode");
        return;
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    QElapsedTimer timer;
    int shown = 0;
    double ms = 0;
    // Every step moves the picture, so every step is a frame: 40 wheel steps up (8 pixels each)
    // zoom in to e^1.6 (about 4.95, under the limit of 5), 40 drags pan within the zoomed
    // picture's edges, 40 steps down zoom back out to 1. A step that brings no frame within
    // 250 ms counts as missed, so that a stall shows in the figures rather than as a hang.
    int missed = 0;
    double worst = 0;
    for (auto _ : state) {
        zoom->reset();
        bench::spinUntil([&] { return false; }, 50);
        timer.start();
        const int first = frames;
        for (int i = 0; i < 120; ++i) {
            QElapsedTimer step;
            step.start();
            if (i < 40)
                zoom->wheel(24, 0, 500, 350);
            else if (i < 80)
                zoom->pan(-12, -8);
            else
                zoom->wheel(-24, 0, 300, 200);
            const int target = frames + 1;
            if (!bench::spinUntil([&] { return frames >= target; }, 250))
                ++missed;
            worst = std::max(worst, step.nsecsElapsed() / 1e6);
        }
        ms += timer.nsecsElapsed() / 1e6;
        shown += frames - first;
    }
    state.counters["fps"] = ms > 0 ? shown * 1000.0 / ms : 0;
    state.counters["ms_per_frame"] = shown ? ms / shown : 0;
    state.counters["worst_frame_ms"] = worst;
    state.counters["missed_frames"] = missed;
}
BENCHMARK(BM_ZoomAndPan24Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the request to the preview window's first frame of the shown picture. The first
// iteration starts the preview's engine cold; the others close it and open it again.
void BM_OpenMediaPreviewToFirstFrame(benchmark::State &state)
{
    static const QByteArray png = encoded(1600, 1000, "PNG");
    QQuickWindow main;
    main.setGeometry(10, 10, 900, 600);
    runner::PreviewWindow preview([&main] { return &main; });
    QVariantMap request{{"name", "a.png"}, {"video", false}, {"language", "zh"}, {"bytes", png}};
    double first = -1;
    double warmest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        preview.open(request);
        QQuickWindow *window = preview.window();
        int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        auto *shown = window->findChild<DesktopPreviewState *>();
        bench::spinUntil([&] { return shown && shown->generation() > 0; }, 20000);
        // The frame that shows the request.
        const int at = frames;
        bench::spinUntil([&] { return frames > at; }, 2000);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (first < 0)
            first = ms;
        else
            warmest = std::max(warmest, ms);
        state.SetIterationTime(ms / 1000.0);
        preview.close();
    }
    state.counters["cold_ms"] = first;
    state.counters["warm_worst_ms"] = warmest;
}
BENCHMARK(BM_OpenMediaPreviewToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    return bench::runQuickBenchmarks(argc, argv, [] {
        registerKitQml();
        registerUiQml();
    });
}
