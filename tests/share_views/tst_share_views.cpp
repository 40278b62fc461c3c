// The screen-share views' states: the call clock, the source picker over scripted capture
// sources, the share bar's window steps on a recorded desktop, the shared screen's full view
// with its hiding bar and zoom, and the stream view's size reports.
#include "calls/call_media.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/time/clock.h"
#include "desktop/desktop.h"
#include "desktop/desktop_fakes.h"
#include "l10n/localized_pick.h"
#include "pages/calls/call_views.h"
#include "pages/calls/share_views_state.h"
#include "pages/calls/stream_view.h"
#include "state/settings/settings_controller.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Runs the state objects behind the share views without any QML. A ViewsRig fills a provider
// container with fakes, a state is built on that container, and the test pushes input in through
// the scripted sources, the fake clock or direct calls. Results come back by two routes: the
// state's own getters and signals, and the WindowLog that the fake desktop window shares with the
// test. The rig is built first and outlives the state, which works on the rig's container. The
// call clock and the stream view are tested without a rig.
class ScriptedSources final : public CaptureSources {
public:
    // What list() answers with. Tests fill it before they build a picker, so the first load
    // already finds the sources.
    QList<CaptureSource> now;
    QCoro::Task<QList<CaptureSource>> list(QSize) override { co_return now; }
    QCoro::Task<> refresh() override { co_return; }
    // Add and remove only send the change event and leave `now` as it was, so a test can tell a
    // picker that follows events from one that lists again.
    void add(const CaptureSource &s) { m_added.add(s); }
    void remove(const QString &id) { m_removed.add(id); }
};

// The thumbnail stays empty. The output name is there to be ignored: HDMI-0 is expected to show as
// "Screen 1".
CaptureSource screenSource(int n)
{
    return CaptureSource{QStringLiteral("screen:%1").arg(n), QStringLiteral("HDMI-%1").arg(n), {},
                         CaptureSourceType::screen};
}

// The name is read as UTF-8 because some titles are Chinese. The bytes "png" are no real picture;
// they only have to come out again inside a data URL.
CaptureSource windowOf(const char *id, const char *name)
{
    return CaptureSource{QString::fromLatin1(id), QString::fromUtf8(name), QByteArray("png"), CaptureSourceType::window};
}

// Keeps the tiles' order, so comparing the result checks sorting as well as text.
QStringList labelsOf(const QList<SourceTileValue> &tiles)
{
    QStringList out;
    for (const SourceTileValue &t : tiles)
        out << t.label;
    return out;
}

// A settings store, a recorded desktop window and scripted capture sources.
struct ViewsRig {
    // Declared first and so destroyed last: the preferences file's folder outlives the container
    // and the desktop.
    QTemporaryDir dir;
    std::shared_ptr<WindowLog> window = std::make_shared<WindowLog>();
    // The desktop keeps a plain pointer to this messenger, so it must stay declared before the
    // desktop.
    ChannelMessenger silent;
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<ScriptedSources> sources = std::make_shared<ScriptedSources>();
    FakeClock clock;
    ProviderContainer container;

    ViewsRig()
    {
        Desktop::Parts parts;
        // Whatever window the desktop makes writes to the shared log, which is where tests read
        // height and full-screen state.
        parts.window = [this] { return std::make_unique<FakeWindow>(window); };
        parts.messenger = &silent;
        parts.assetRoot = sourcePath();
        parts.exit = [] {};
        desktop = std::make_shared<Desktop>(std::move(parts));
        desktop->prepare();
        // All overrides are in place before the constructor ends, so no state can read the
        // container without them.
        container.overrideWithValue(preferencesProvider,
                                    std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        container.overrideWithValue(desktopProvider, desktop);
        container.overrideWithValue(captureSourcesProvider, std::shared_ptr<CaptureSources>(sources));
    }
    // Disposes in the destructor's body, while the desktop, the sources and the clock are still
    // alive.
    ~ViewsRig() { container.dispose(); }
    AppSettings settings() { return container.read(settingsProvider); }
};

// A video track whose pictures the test sets.
struct PictureTrack final : MediaTrack, VideoFrames {
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
    QImage latestFrame() const override { return picture; }
    // Keeps one watcher under the fixed id 1; a second call would replace the first. The test
    // plays the video source by calling onFrame itself.
    int watchFrames(std::function<void()> f) override
    {
        onFrame = std::move(f);
        return 1;
    }
    void unwatchFrames(int) override { onFrame = {}; }
    QImage picture;
    std::function<void()> onFrame;
};

} // namespace

class TestShareViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theCallClock()
    {
        // 3,725,000 ms is 3725 s, or 1 h 2 min 5 s. Below an hour the hours are left out, and part
        // seconds are cut, not rounded: 309,999 ms gives 309 s, shown as 05:09.
        QCOMPARE(callClockText(0, 3'725'000), QStringLiteral("1:02:05"));
        QCOMPARE(callClockText(10'000, 5'000), QStringLiteral("00:00")); // a start in the future
        QCOMPARE(callClockText(0, 309'999), QStringLiteral("05:09"));
        FakeClock clock(1'000'000);
        CallClockState state(clock);
        state.setStartedAt(1'000'000);
        // The spy starts after setStartedAt, so it counts the clock's ticks alone: three seconds,
        // three changes.
        QSignalSpy ticks(&state, &CallClockState::textChanged);
        clock.advance(3s);
        QCOMPARE(ticks.size(), 3);
        QCOMPARE(state.text(), QStringLiteral("00:03"));
    }

    void whichSourcesArePicked()
    {
        const QList<CaptureSource> two{screenSource(0), screenSource(1)};
        QCOMPARE(labelsOf(share_views::screenTiles(two, {}, true)), (QStringList{"屏幕 1", "屏幕 2"}));
        QCOMPARE(labelsOf(share_views::screenTiles(two, {}, false)), (QStringList{"Screen 1", "Screen 2"}));
        const QList<CaptureSource> windows{windowOf("window:1", "栖木邻里"), windowOf("window:2", "Mirel Dovra"),
                                           windowOf("window:3", "栖木邻里 笔记"), windowOf("window:4", "  "),
                                           windowOf("window:5", "Editor"), windowOf("window:6", "<b>x</b>")};
        // Of six windows three remain. The title 栖木邻里 is dropped while 栖木邻里 笔记 stays, so a title
        // that merely starts with that name is kept; the blank title goes too. The rest is sorted,
        // with "<" before "E" before Chinese, and markup in a title stays plain text.
        QCOMPARE(labelsOf(share_views::windowTiles(windows, {})),
                 (QStringList{"<b>x</b>", "Editor", "栖木邻里 笔记"}));
        QVERIFY(share_views::windowTiles(windows, {})[0].thumbnail.startsWith("data:image/png;base64,"));
    }

    void thePickerSelectsAndFollowsChanges()
    {
        ViewsRig rig;
        rig.sources->now = {screenSource(0), screenSource(1), windowOf("window:7", "Notes")};
        SourcePickerState picker(rig.container, rig.clock);
        QTRY_VERIFY(!picker.loading());
        // Nothing was selected by hand: the first screen is the choice once loading ends.
        QCOMPARE(picker.selectedId(), QStringLiteral("screen:0"));
        QVERIFY(picker.canShare());
        picker.select(QStringLiteral("window:7"));
        QCOMPARE(picker.windows()[0].selected, true);
        rig.sources->remove(QStringLiteral("window:7")); // the window was closed
        // Losing the selected source leaves nothing to share; the selection does not jump back to
        // a screen. Add and remove act at once, so these checks need no waiting.
        QVERIFY(!picker.canShare());
        QVERIFY(picker.windows().isEmpty());
        rig.sources->add(windowOf("window:8", "Paint"));
        QCOMPARE(labelsOf(picker.windows()), QStringList{"Paint"});

        picker.pickQuality(int(ShareQuality::Smooth)); // stored at once, whatever comes next
        QCOMPARE(rig.settings().shareQuality, ShareQuality::Smooth);
        // Smooth is the third entry in the list of qualities, hence index 2.
        QVERIFY(picker.qualities()[2].current);
    }

    void withoutWindowsThereIsNoWindowsList()
    {
        ViewsRig rig;
        rig.sources->now = {screenSource(0), screenSource(1)};
        SourcePickerState picker(rig.container, rig.clock);
        QTRY_VERIFY(!picker.loading());
        QCOMPARE(picker.screens().size(), 2);
        QVERIFY(picker.windows().isEmpty());
        QVERIFY(picker.screens()[0].selected);
    }

    void theBarGrowsBeforeItsRowsAndHidesThemBeforeShrinking()
    {
        ViewsRig rig;
        // The lambda turns the shared result into a task that runTask can run. It takes the result
        // by value, so the coroutine's own frame keeps it alive while waiting.
        runTask([](SharedResult<> r) -> QCoro::Task<> { co_await r; }(rig.desktop->enterShareBar()));
        ShareBarState bar(rig.container);
        QStringList steps;
        // Reads the window's height inside the signal, which is what proves the order: rows appear
        // when the window is already 276 high, and disappear while it is still 276, before it
        // drops to 60.
        QObject::connect(&bar, &ShareBarState::changed, [&] {
            steps << (bar.expanded() ? QStringLiteral("rows shown at %1").arg(rig.window->bounds.height())
                                     : QStringLiteral("rows hidden at %1").arg(rig.window->bounds.height()));
        });
        bar.setExpanded(true);
        QTRY_VERIFY(bar.expanded());
        bar.setExpanded(false);
        QTRY_COMPARE(rig.window->bounds.height(), 60);
        QCOMPARE(steps, (QStringList{"rows shown at 276", "rows hidden at 276"}));

        bar.setExpanded(true);
        QTRY_VERIFY(bar.expanded());
        bar.pickQuality(int(ShareQuality::Saver));
        QCOMPARE(rig.settings().shareQuality, ShareQuality::Saver);
        // Picking a quality folds the rows at once, but the window shrinks later, so only the
        // height is waited for.
        QVERIFY(!bar.expanded());
        QTRY_COMPARE(rig.window->bounds.height(), 60);
        QCOMPARE(bar.qualityLabel(), shareQualityLabel(ShareQuality::Saver));
        QVERIFY(!bar.hasController());
        bar.stopSharing(); // nothing without a controller
    }

    void theFullViewHidesItsBarAndZooms()
    {
        ViewsRig rig;
        SharedScreenViewState view(rig.container, rig.clock);
        QSignalSpy asked(&view, &SharedScreenViewState::fullRequested);
        // An embedded view does not fill the window itself; it asks, and the test then plays the
        // owner by calling setFull.
        view.tap(); // embedded: asks for the full window
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0][0].toBool(), true);

        view.setFull(true);
        QVERIFY(rig.window->fullScreen);
        QVERIFY(view.controlsVisible());
        rig.clock.advance(4s);
        QVERIFY(!view.controlsVisible());
        view.tap();
        QVERIFY(view.controlsVisible());
        view.tap(); // while shown: hides at once
        QVERIFY(!view.controlsVisible());

        view.qualitySheetOpened();
        view.pickWatchQuality(int(WatchQuality::Saver));
        // The bar was hidden before the sheet opened. Closing the sheet shows it and starts a
        // fresh 4 s: still there at 3.9 s, gone at 4.1 s.
        view.qualitySheetClosed(); // the bar stays 4 more seconds
        QCOMPARE(rig.settings().watchQuality, WatchQuality::Saver);
        QCOMPARE(view.qualityLabel(), watchQualityLabel(WatchQuality::Saver, appShowsChinese()));
        QVERIFY(view.controlsVisible());
        rig.clock.advance(3900ms);
        QVERIFY(view.controlsVisible());
        rig.clock.advance(200ms);
        QVERIFY(!view.controlsVisible());

        // The press gives the point and the double tap zooms around it. At scale 2.5 the shift is
        // 100 × (1 − 2.5) = −150 and 40 × (1 − 2.5) = −60, so the point under the finger stays in
        // place.
        view.doubleTapDown(100, 40);
        view.doubleTap();
        QCOMPARE(view.scale(), 2.5);
        QCOMPARE(QPointF(view.translateX(), view.translateY()), QPointF(-150, -60));
        view.doubleTap();
        QCOMPARE(view.scale(), 1.0);
        // A double tap on a picture zoomed to 1.3 goes back to 1, not on to 2.5.
        view.setZoom(1.3, 5, 5); // zoomed by the wheel
        view.doubleTap();
        QCOMPARE(view.scale(), 1.0);

        view.setFull(false);
        QVERIFY(!rig.window->fullScreen);
    }

    void aFullViewGoingAwayLeavesFullScreen()
    {
        ViewsRig rig;
        {
            // The inner scope destroys the view while it is full, with no setFull(false) before;
            // its end alone must give the window back.
            SharedScreenViewState view(rig.container, rig.clock);
            view.setFull(true);
            QVERIFY(rig.window->fullScreen);
        } // the call ended meanwhile
        QVERIFY(!rig.window->fullScreen);
        QCOMPARE(share_views::sharerBadgeText(QString(), true), QStringLiteral(" 正在共享屏幕"));
    }

    void theStreamViewReportsOnlyRealSizes()
    {
        auto track = std::make_shared<PictureTrack>();
        auto stream = std::make_shared<TrackStream>(QStringLiteral("screen"), std::vector<std::shared_ptr<MediaTrack>>{track});
        StreamView view;
        QSignalSpy sizes(&view, &StreamView::sizeReported);
        view.setStream(MediaStreamRef(stream));
        // QML would call this after setting the properties; a view built in C++ needs it called by
        // hand.
        view.componentComplete();
        QVERIFY(view.ready());
        QVERIFY(track->onFrame);
        track->picture = QImage(0, 0, QImage::Format_RGB32);
        track->onFrame();
        // Gives a wrong report time to arrive before the count is checked. An image of 0 by 0 is a
        // null image, so nothing may be reported.
        QTest::qWait(20);
        QCOMPARE(sizes.size(), 0);
        track->picture = QImage(640, 360, QImage::Format_RGB32);
        track->onFrame();
        QTRY_COMPARE(sizes.size(), 1);
        QCOMPARE(sizes[0][0].toDouble(), 640.0);

        // Fitting 1920×1080 into 960×960 scales by 0.5 to 960×540, leaving (960 − 540) / 2 = 210
        // above. Filling scales by 960 / 1080 to about 1706.67×960, so (960 − 1706.67) / 2 ≈
        // −373.33 hangs over on the left.
        QCOMPARE(streamPictureRect(QSizeF(1920, 1080), QSizeF(960, 960), false), QRectF(0, 210, 960, 540));
        QCOMPARE(streamPictureRect(QSizeF(1920, 1080), QSizeF(960, 960), true),
                 QRectF(-373.33333333333337, 0, 1706.6666666666667, 960));
    }
};

QTEST_MAIN(TestShareViews)
#include "tst_share_views.moc"
