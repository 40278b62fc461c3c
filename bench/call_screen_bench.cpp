// The call screen in the software renderer: (a) from a "voip_invite" reaching the callee's
// link to the first frame drawn with its call screen, through the controller and the call
// layer, against the fake service (fake media and peers); (b) the process's CPU while the
// screen draws a 1280×720 remote video at 30 frames a second, beside the same screen without
// video; (c) the ten-tile group grid relaid out on every frame while the window is resized.
#include "calls/call_fixture.h"
#include "calls/livekit_conference.h"
#include "pages/calls/call_screen_state.h"
#include "quick_bench.h"
#include "pages_bench.h"
#include "share_views/call_screen_fixture.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace velmora;
using velmora::bench::spinUntil;
using velmora::bench::wait;

namespace {

// The process CPU clock adds up the time of all its threads, so work done off the main thread
// counts too. Only the difference between two readings is useful; a reading of 2 s and 500,000,000
// ns gives 2500.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A remote camera whose picture changes on every tick of its own timer.
struct MovingTrack final : MediaTrack, VideoFrames {
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
    // The pictures repeat in a cycle: with 30 of them, index 31 gives picture 1. The list must
    // hold at least one picture, because the modulo divides by its size.
    QImage latestFrame() const override { return frames[index % frames.size()]; }
    int watchFrames(std::function<void()> onFrame) override
    {
        // Watch numbers start at 1 and are not reused, so a stale number passed to unwatchFrames()
        // erases nothing rather than a later watcher.
        watchers[++lastWatch] = std::move(onFrame);
        return lastWatch;
    }
    void unwatchFrames(int watch) override { watchers.erase(watch); }
    void next()
    {
        // The index moves before the callbacks run, so a watcher that reads latestFrame() at once
        // gets the new picture. A callback must not remove its own watch, since the loop still
        // stands on that map entry.
        ++index;
        for (const auto &[id, onFrame] : watchers)
            onFrame();
    }
    QList<QImage> frames;
    int index = 0;
    int lastWatch = 0;
    std::map<int, std::function<void()>> watchers;
};

// Paints all pictures up front, so a measured tick costs only an index step and the callbacks, not
// the painting. `count` must be at least 1 for latestFrame() to work.
std::shared_ptr<MovingTrack> movingTrack(QSize size, int count)
{
    auto track = std::make_shared<MovingTrack>();
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // Hues are spread evenly round the colour circle: with 30 pictures they go from 0 to 348
        // in steps of 12, so each picture differs from the one before.
        image.fill(QColor::fromHsv(i * 360 / count, 160, 160));
        QPainter p(&image);
        p.setPen(Qt::white);
        p.setFont(QFont(QString(), size.height() / 8));
        p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        track->frames.append(image);
    }
    return track;
}

std::shared_ptr<MediaStream> streamOf(std::shared_ptr<MediaTrack> track)
{
    return std::make_shared<TrackStream>(QStringLiteral("s"), std::vector<std::shared_ptr<MediaTrack>>{std::move(track)});
}

// Hosts a piece of QML in a real window and counts the frames it swaps. The container becomes the
// process-wide current one, so only one Scene should live at a time. show() must succeed before
// find() or nextFrame() is used.
struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int frames = 0;

    Scene()
    {
        // The container is current and its overrides are in place before the engine exists, so QML
        // loaded later finds them already set.
        ProviderContainer::setCurrent(container.get());
        test::overrideCallScreenProviders(*container, dir.filePath(QStringLiteral("prefs.json")));
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    ~Scene()
    {
        // Teardown runs from user to used: the window takes the QML items with it, then the engine
        // goes, then the providers they may read. The temporary directory, declared first, is
        // removed last.
        window.reset();
        engine.reset();
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
    }
    bool show(const QByteArray &qml, QSize size)
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            std::fprintf(stderr, "QML: %s\n", qPrintable(component.errorString()));
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        // The QObject parent gives the window ownership of the item, and the visual parent on the
        // next line makes it draw. Both are needed.
        item->setParent(window.get());
        item->setParentItem(window->contentItem());
        item->setSize(QSizeF(size));
        // Only width changes are followed. That is enough for the resizing benchmark, which keeps
        // the height at 800.
        QObject::connect(window->contentItem(), &QQuickItem::widthChanged, item,
                         [item, this] { item->setSize(window->contentItem()->size()); });
        // With the window as context, the counter runs on the window's thread even if a render
        // thread emits the signal, so `frames` needs no lock.
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { ++frames; });
        window->show();
        return spinUntil([this] { return frames > 0; }, 10000);
    }
    QQuickItem *find(const QString &name) const
    {
        QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *i) -> QQuickItem * {
            // isVisible() also takes the ancestors into account, so an item inside a hidden parent
            // is passed over and the depth-first walk goes on.
            if (i->objectName() == name && i->isVisible())
                return i;
            for (QQuickItem *c : i->childItems())
                if (QQuickItem *hit = walk(c))
                    return hit;
            return nullptr;
        };
        return walk(root);
    }
    bool nextFrame()
    {
        // Waits for a frame swapped after this call; earlier ones do not count. It requests no
        // repaint itself, so something must have changed in the scene, or it returns false after 2
        // s.
        const int target = frames + 1;
        return spinUntil([&] { return frames >= target; }, 2000);
    }
};

CallState connected(bool video)
{
    CallState s;
    s.phase = CallPhase::connected;
    CallInfo call;
    call.id = 501;
    call.roomId = test::kScreenRoom;
    call.callerId = test::kCallUser;
    call.calleeId = 8;
    call.mode = video ? QStringLiteral("video") : QStringLiteral("audio");
    s.call = call;
    s.startedAt = QDateTime::currentMSecsSinceEpoch();
    return s;
}

// (a) Client 8 calls 7, whose controller the layer watches; 8 cancels after each frame.
void inviteToFirstFrame(benchmark::State &state)
{
    test::CallFixture f;
    if (!f.open()) {
        state.SkipWithError("fake service cannot listen");
        return;
    }
    auto callee = f.client(QStringLiteral("7"));
    auto caller = f.client(QStringLiteral("8"));
    Scene scene;
    // The override must come before show(), so that the layer finds the callee's controller when
    // it is created.
    scene.container->overrideWithValue(callControllerProvider, callee->calls);
    if (!scene.show("import QtQuick\nimport Velmora.Pages.Calls\nCallLayer { Rectangle { anchors.fill: parent; color: \"#DDE3EA\" } }",
                    QSize(480, 800))) {
        state.SkipWithError("the layer does not load");
        return;
    }
    QElapsedTimer clock;
    std::optional<qint64> arrived;
    // The invite is stamped on the clock restarted for each round, which lets the caller's setup
    // time be subtracted later.
    Subscription invites = callee->socket->events().listen([&](const Json &frame) {
        if (jsonText(jsonField(frame, "type")) == QLatin1String("voip_invite"))
            arrived = clock.nsecsElapsed();
    });
    QList<double> ms;
    for (auto _ : state) {
        clock.start();
        arrived.reset();
        wait(caller->calls->startCall(test::CallFixture::room(7), true));
        // The item can exist before it has been drawn, so finding it is not the end of the
        // measurement; the nextFrame() below waits for a drawn frame.
        if (!spinUntil([&] { return arrived && scene.find(QStringLiteral("callScreen")); }, 10000)) {
            state.SkipWithError("no call screen");
            return;
        }
        scene.nextFrame();
        // With the invite at 4 ms and the frame at 30 ms, the sample is 26 ms.
        ms << double(clock.nsecsElapsed() - *arrived) / 1e6;
        wait(caller->calls->end());
        // The old screen must be gone before the next round, or find() would match it at once.
        spinUntil([&] { return callee->phase() == CallPhase::idle && !scene.find(QStringLiteral("callScreen")); }, 10000);
    }
    std::sort(ms.begin(), ms.end());
    // With 15 samples this is index 7, the middle one; an even number would give the upper of the
    // two middle values.
    state.counters["median_ms"] = ms.isEmpty() ? 0 : ms[ms.size() / 2];
    state.counters["max_ms"] = ms.isEmpty() ? 0 : ms.last();
    // The listener and the window go before the service closes, so neither reacts to the shutdown.
    invites = {};
    scene.window.reset();
    f.close();
}
BENCHMARK(inviteToFirstFrame)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) CPU over three seconds of a connected video call, with and without a moving remote picture.
void remoteVideoCpu(benchmark::State &state)
{
    const bool video = state.range(0) != 0;
    Scene scene;
    if (!scene.show("import QtQuick\nimport Velmora.Pages.Calls\nItem { CallScreen { anchors.fill: parent } }", QSize(1280, 720))) {
        state.SkipWithError("the screen does not load");
        return;
    }
    // findChild() follows QObject parents, not visual ones, so this relies on show() having made
    // the window the item's QObject parent.
    auto *screen = scene.window->findChild<CallScreenState *>();
    auto track = movingTrack(QSize(1280, 720), 30);
    CallState s = connected(true);
    // The track ticks in both variants and only the stream is left out, so the timer's own cost is
    // in both figures.
    if (video)
        s.remote = streamOf(track);
    screen->setHasController(true);
    screen->setCallState(s);
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] { track->next(); });
    for (auto _ : state) {
        ticks.start(33);
        const int firstFrame = scene.frames;
        const double cpu = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        spinUntil([&] { return wall.elapsed() >= 3000; }, 4000);
        // The percentage is of one core: 1500 ms of CPU over 3000 ms gives 50, and several busy
        // threads can pass 100.
        state.counters["cpu_percent"] = (processCpuMs() - cpu) * 100.0 / double(wall.elapsed());
        state.counters["fps"] = (scene.frames - firstFrame) * 1000.0 / double(wall.elapsed());
        ticks.stop();
    }
}
BENCHMARK(remoteVideoCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// (c) Ten tiles of a group call, the window 20 px narrower or wider on every frame.
void tenTilesWhileResizing(benchmark::State &state)
{
    Scene scene;
    if (!scene.show("import QtQuick\nimport Velmora.Pages.Calls\nItem { CallScreen { anchors.fill: parent } }", QSize(1200, 800))) {
        state.SkipWithError("the screen does not load");
        return;
    }
    auto *screen = scene.window->findChild<CallScreenState *>();
    CallState s = connected(false);
    s.call->group = true;
    s.call->roomId = 9101;
    // A single still picture, never ticked, so the video itself asks for no repaints. The five
    // odd-numbered tiles share it and the even ones have no camera.
    auto picture = movingTrack(QSize(640, 480), 1);
    for (int i = 0; i < 10; ++i) {
        const QString identity = QStringLiteral("u%1").arg(20 + i);
        s.members.append({20 + i, identity, QStringLiteral("邻居%1").arg(i + 1)});
        auto v = std::make_shared<ConferenceView>();
        v->identity = identity;
        v->camera = i % 2 ? picture : nullptr;
        v->muted = i % 3 == 0;
        v->speaking = i == 1;
        s.peers.append(v);
    }
    screen->setHasController(true);
    screen->setCallState(s);
    // Waiting for the last tile keeps the building of the grid out of the timings.
    if (!spinUntil([&] { return scene.find(QStringLiteral("conferenceTile_9")) != nullptr; }, 5000)) {
        state.SkipWithError("no tenth tile");
        return;
    }
    QElapsedTimer timer;
    int shown = 0;
    double worst = 0;
    for (auto _ : state) {
        timer.start();
        for (int step = 0; step < 60; ++step) {
            // The width falls from 1200 to 600 at step 30 and climbs back to 1180 at step 59, so
            // the next round continues at 1200 without a jump.
            const int width = 1200 - 20 * (step < 30 ? step : 60 - step);
            scene.window->resize(width, 800);
            QElapsedTimer one;
            one.start();
            scene.nextFrame();
            worst = std::max(worst, one.nsecsElapsed() / 1e6);
            ++shown;
        }
    }
    // The timer restarts every round, so this is the mean of the last round's 60 steps (900 ms
    // gives 15), while the worst frame is taken over all rounds.
    state.counters["ms_per_frame"] = shown ? timer.nsecsElapsed() / 1e6 / 60 : 0;
    state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(tenTilesWhileResizing)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return velmora::bench::runQuickBenchmarks(argc, argv, [] { velmora::bench::setUpPagesQml(); });
}
