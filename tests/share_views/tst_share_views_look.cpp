// The screen-share views drawn: the source picker over scripted sources, the share bar with
// its list open, and a shared screen filling the window; pictures under screenshots/calls/.
#include "call_screen_fixture.h"
#include "calls/call_media.h"
#include "calls/livekit_conference.h"
#include "pages/calls/call_layer_state.h"
#include "pages/calls/call_screen_state.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "pages/calls/share_views_state.h"
#include "pages/calls/stream_view.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "ui/views.h"

#include <QBuffer>
#include <QDateTime>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

// Loads small QML snippets from strings into bare windows, puts them into a state through their
// state objects or properties, and grabs the window once it has come to rest. The fakes supply
// painted pictures, so no real screen or camera is involved. One engine and one provider container
// serve all tests: initTestCase registers the QML modules and overrides the providers before any
// snippet loads, and cleanupTestCase takes the engine down before the container. Besides drawing,
// some tests check clicks, keys and which items exist. The function declared here is the one Qt
// generates to register the calls module; it stands at global scope because that is where the
// linker looks for it.
void qml_register_types_Velmora_Pages_Calls();

namespace {

// Makes the encoded thumbnail a capture source carries, as opposed to pictureOf, which makes a raw
// video picture.
QByteArray pngOf(QColor colour, const QString &text)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QString(), 28));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    // Ends painting before the image is encoded, so that everything drawn is in it and the painter
    // no longer holds it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Sends no add or remove events: the picker gets this one list and nothing changes afterwards.
class LookSources final : public CaptureSources {
public:
    QCoro::Task<QList<CaptureSource>> list(QSize) override
    {
        // The list covers the tiles' cases: screens and a window with a picture, a window titled
        // 栖木邻里 that the picker must leave out, and Terminal, which has no thumbnail and shows how
        // a tile looks without one.
        QList<CaptureSource> out{
            {QStringLiteral("screen:0"), QStringLiteral("HDMI-1"), pngOf(QColor(0x2d, 0x6c, 0xdf), "1"), CaptureSourceType::screen},
            {QStringLiteral("screen:1"), QStringLiteral("DP-2"), pngOf(QColor(0x1f, 0x8a, 0x5b), "2"), CaptureSourceType::screen},
            {QStringLiteral("window:4194305"), QStringLiteral("栖木邻里 笔记"), pngOf(QColor(0x8a, 0x4b, 0xd1), "笔记"),
             CaptureSourceType::window},
            {QStringLiteral("window:4194310"), QStringLiteral("栖木邻里"), {}, CaptureSourceType::window},
            {QStringLiteral("window:4194320"), QStringLiteral("Terminal"), {}, CaptureSourceType::window},
        };
        co_return out;
    }
    QCoro::Task<> refresh() override { co_return; }
};

// A still picture as a video track. It never calls a watcher back, so a view shows it only by
// asking for latestFrame itself, and the picture should be painted before the stream is handed
// over.
struct PictureTrack final : MediaTrack, VideoFrames {
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
    QImage latestFrame() const override { return picture; }
    int watchFrames(std::function<void()>) override { return 1; }
    void unwatchFrames(int) override {}
    QImage picture;
};

QImage pictureOf(QColor colour, const QString &text, QSize size = QSize(1280, 720))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    // The letters grow with the picture, at a tenth of its height: 72 points on 1280×720, 128 on a
    // portrait 720×1280.
    p.setFont(QFont(QString(), size.height() / 10));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    return image;
}

std::shared_ptr<PictureTrack> trackOf(QColor colour, const QString &text, QSize size = QSize(1280, 720))
{
    auto track = std::make_shared<PictureTrack>();
    track->picture = pictureOf(colour, text, size);
    return track;
}

// Wraps a single track. The parameter is the base type, so a PictureTrack pointer converts on the
// way in, and the stream then shares ownership of the track.
std::shared_ptr<MediaStream> streamOf(std::shared_ptr<MediaTrack> track)
{
    return std::make_shared<TrackStream>(QStringLiteral("s"), std::vector<std::shared_ptr<MediaTrack>>{std::move(track)});
}

class PictureLocal final : public LocalMedia {
public:
    // Built once with the object, so each stream() call gives the same stream. The picture is
    // upright, 360×640, like a phone's camera.
    std::shared_ptr<MediaStream> camera = streamOf(trackOf(QColor(0x3a, 0x7d, 0x44), QStringLiteral("林晓"), {360, 640}));
    std::shared_ptr<MediaStream> stream() const override { return camera; }
    bool hasVideo() const override { return true; }
    // The switches do nothing: whether the camera counts as on comes from CallState, while this
    // object goes on offering its picture.
    void setMic(bool) override {}
    void setCamera(bool) override {}
    QCoro::Task<> switchCamera() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
};

// Builds a call between the test user and user 8. The phase decides the direction: for incoming,
// user 8 calls the test user; for the other phases the test user is the caller. No start time or
// remote picture is set, so a connected call needs them added.
CallState oneToOne(CallPhase phase, bool video)
{
    CallState s;
    s.phase = phase;
    CallInfo call;
    call.id = 501;
    call.roomId = test::kScreenRoom;
    call.callerId = phase == CallPhase::incoming ? 8 : test::kCallUser;
    call.calleeId = phase == CallPhase::incoming ? test::kCallUser : 8;
    call.mode = video ? QStringLiteral("video") : QStringLiteral("audio");
    s.call = call;
    s.camera = video;
    // An audio call gets no local media at all, so no own picture can be drawn for it.
    if (video)
        s.local = std::make_shared<PictureLocal>();
    return s;
}

// Popups hang in the window's overlay, beside the content item.
QQuickItem *shown(QQuickWindow *window, const QString &name)
{
    // Starts one level above the content item if there is one, and at the content item otherwise.
    // A hit means that the item exists, not that it can be seen, which is why callers often add
    // isVisible().
    QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    return test::findItem(root, name);
}

} // namespace

class TestShareViewsLook : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared before the engine, so the engine would be destroyed first even if cleanupTestCase
    // had not run.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlEngine> engine;

    // Puts the snippet's root item into a new window of the given size, which the caller owns. A
    // snippet that fails to load is printed to stderr and leaves the window empty; the caller's
    // next lookup then fails the test.
    std::unique_ptr<QQuickWindow> show(const QByteArray &qml, QSize size, QVariantMap properties = {})
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        // Loading may go on in the background, so this waits in steps of 10 ms, for about 5 s at
        // most.
        for (int waited = 0; component.isLoading() && waited < 5000; waited += 10)
            QTest::qWait(10);
        auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!item)
            fprintf(stderr, "QML: %s\n", qPrintable(component.errorString()));
        auto window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(0xF4, 0xF5, 0xF7));
        window->resize(size);
        if (item) {
            // Both parents are needed. The QObject parent makes the window delete the item and
            // lets findChild reach the states inside it; the parent item is what gets it drawn.
            item->setParent(window.get());
            item->setParentItem(window->contentItem());
            // Nothing in a bare window sizes the root item, so it gets the window's size here and
            // anchors inside the snippet have something to fill.
            item->setSize(QSizeF(size));
        }
        window->show();
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the first window exists, as Qt fixes the graphics API then. Away from
        // xcb, for example offscreen, the software renderer makes grabbing a window possible
        // without a GPU.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        useKitStyle();
        registerL10nQml();
        registerDesignQml();
        registerUiQml();
        qml_register_types_Velmora_Pages_Calls();
        // Fixes the language, so the pictures come out the same on any machine.
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        container = std::make_unique<ProviderContainer>();
        // The snippets pass no container to the views, so the shared one is made current before
        // the first of them loads.
        ProviderContainer::setCurrent(container.get());
        test::overrideCallScreenProviders(*container, dir.filePath(QStringLiteral("prefs.json")));
        container->overrideWithValue(captureSourcesProvider, std::shared_ptr<CaptureSources>(std::make_shared<LookSources>()));
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(engine.get());
    }
    void cleanupTestCase()
    {
        // The engine goes first because what it owns may still use the container. The current
        // pointer is cleared last, so it does not point to a container that is about to be
        // destroyed.
        engine.reset();
        container->dispose();
        ProviderContainer::setCurrent(nullptr);
    }

    // Draws the call screen for a state and saves it under the name.
    void drawCall(const CallState &state, const QString &name, QSize size = QSize(480, 800))
    {
        // Stands among the slots but is not run as a test of its own, because QtTest runs only
        // slots without parameters. Each call gets a fresh window, so no state carries over from
        // one picture to the next.
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\nItem { CallScreen { anchors.fill: parent } }", size);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *screen = window->findChild<CallScreenState *>();
        QVERIFY(screen);
        // No real call runs behind the screen: the flag says there is a controller, and the state
        // is then set by hand.
        screen->setHasController(true);
        screen->setCallState(state);
        QTRY_VERIFY(shown(window.get(), QStringLiteral("callScreen"))->isVisible());
        // Leaves time for the opening animations to end before the picture is taken.
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("calls"), name);
    }

    void theCallScreens()
    {
        drawCall(oneToOne(CallPhase::incoming, true), QStringLiteral("incoming-video"));
        drawCall(oneToOne(CallPhase::dialing, true), QStringLiteral("dialing"));
        CallState live = oneToOne(CallPhase::connected, true);
        // Started 83 s ago, so the call clock reads about 01:23 in the picture.
        live.startedAt = QDateTime::currentMSecsSinceEpoch() - 83'000;
        live.remote = streamOf(trackOf(QColor(0x2d, 0x4f, 0x8a), QStringLiteral("周一鸣"), {720, 1280}));
        drawCall(live, QStringLiteral("connected-video"));
        // A copy of the connected call that loses its remote picture but keeps its start time.
        CallState weak = live;
        weak.phase = CallPhase::reconnecting;
        weak.remote = nullptr;
        drawCall(weak, QStringLiteral("reconnecting"));
        // Copied from the connected call, not the weak one, so the other side's camera and shared
        // screen are both there.
        CallState shared = live;
        shared.remoteScreen = streamOf(trackOf(QColor(0x22, 0x55, 0x99), QStringLiteral("周一鸣的屏幕")));
        drawCall(shared, QStringLiteral("shared-embedded"), QSize(800, 640));

        CallState group;
        group.phase = CallPhase::connected;
        CallInfo call;
        call.id = 9;
        call.roomId = 9101;
        call.callerId = 8;
        call.mode = QStringLiteral("audio");
        call.group = true;
        group.call = call;
        group.mic = false;
        // Members give the names, peers the live media. User 7 is a member without a peer entry,
        // so four people stand against three peers.
        group.members = {{8, QStringLiteral("u8"), QStringLiteral("周一鸣")},
                         {9, QStringLiteral("u9"), QStringLiteral("何家乐")},
                         {10, QStringLiteral("u10"), QStringLiteral("陈婉清")},
                         {7, QStringLiteral("u7"), QStringLiteral("林晓")}};
        const auto peer = [](const char *identity, std::shared_ptr<MediaTrack> camera, bool speaking, bool muted) {
            auto v = std::make_shared<ConferenceView>();
            v->identity = QString::fromLatin1(identity);
            v->camera = std::move(camera);
            v->speaking = speaking;
            v->muted = muted;
            return v;
        };
        // One peer for each look of a tile: speaking with a picture, muted without a camera, and
        // quiet with a picture.
        group.peers = {peer("u8", trackOf(QColor(0x6b, 0x3f, 0xa0), QStringLiteral("周一鸣"), {640, 480}), true, false),
                       peer("u9", nullptr, false, true),
                       peer("u10", trackOf(QColor(0x8a, 0x5a, 0x2d), QStringLiteral("陈婉清"), {640, 480}), false, false)};
        drawCall(group, QStringLiteral("group-grid"), QSize(800, 720));
    }

    void theBubble()
    {
        // The bubble gets its text and mode straight from the snippet, so it can be drawn without
        // any call state.
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\n"
                           "Item { CallBubble { x: parent.width - width - 16; y: 12; video: true;"
                           " text: \"正在等待对方接受邀请…\" } }",
                           QSize(480, 120));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(shown(window.get(), QStringLiteral("callBubble")));
        QTest::qWait(200);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("calls"), QStringLiteral("bubble"));
    }

    // The layer over some content: the screen in its navigator while dialing, the bubble once
    // minimised, nothing when idle.
    void theLayerSwitchesItsEntry()
    {
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\n"
                           "CallLayer { Rectangle { objectName: \"appContent\"; anchors.fill: parent; color: \"#DDE3EA\" } }",
                           QSize(480, 320));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *layer = window->findChild<CallLayerState *>();
        QVERIFY(layer);
        // The layer starts idle, so neither this nor a later check can pass on something left from
        // the start.
        QVERIFY(!shown(window.get(), QStringLiteral("callNavigator")));
        layer->applyState(oneToOne(CallPhase::dialing, false));
        QTRY_VERIFY(shown(window.get(), QStringLiteral("callNavigator")));
        QVERIFY(shown(window.get(), QStringLiteral("callScreen")));
        // While the call screen covers the app, the content below must not take input; once the
        // call is minimised it must work again.
        QVERIFY(!shown(window.get(), QStringLiteral("appContent"))->isEnabled());
        layer->setMinimised(true);
        QTRY_VERIFY(!shown(window.get(), QStringLiteral("callNavigator")));
        QTRY_VERIFY(shown(window.get(), QStringLiteral("callBubble")) &&
                    shown(window.get(), QStringLiteral("callBubble"))->isVisible());
        QVERIFY(shown(window.get(), QStringLiteral("appContent"))->isEnabled());
        QTest::qWait(200);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("calls"), QStringLiteral("layer-bubble"));
        layer->applyState(CallState{});
        // The bubble may be destroyed or merely hidden when the call ends; either counts as gone.
        QTRY_VERIFY(!shown(window.get(), QStringLiteral("callBubble")) ||
                    !shown(window.get(), QStringLiteral("callBubble"))->isVisible());
    }

    void thePicker()
    {
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\n"
                           "Item { SourcePicker { id: picker } function start() { picker.open() } }",
                           QSize(1000, 760));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The picker's id cannot be reached from C++, so the root item carries a start() function.
        // That root is the window content's first child.
        QMetaObject::invokeMethod(window->contentItem()->childItems().value(0), "start");
        QTRY_VERIFY(shown(window.get(), QStringLiteral("sourceTile_screen:1")));
        QTRY_VERIFY(shown(window.get(), QStringLiteral("sourceTile_window:4194305")));
        // Needs no waiting of its own: the window tile above comes from the same list, so by now
        // this one would be there too.
        QVERIFY(!shown(window.get(), QStringLiteral("sourceTile_window:4194310"))); // our own window
        QTest::qWait(300);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("calls"), QStringLiteral("source-picker"));
    }

    void theOpenBar()
    {
        // As high as the share bar's window once its rows are open, because here nothing grows the
        // window when the list opens.
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\nItem { ShareBar { anchors.fill: parent } }", QSize(520, 276));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem *quality = shown(window.get(), QStringLiteral("shareBarQuality"));
        QVERIFY(quality);
        // Emits the button's signal by name, without a mouse event; this test is about the open
        // list, not about hitting the button.
        QMetaObject::invokeMethod(quality, "clicked");
        QTRY_VERIFY(shown(window.get(), QStringLiteral("shareBarRow_3")));
        QTest::qWait(200);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("calls"), QStringLiteral("share-bar-open"));
    }

    // A click on the embedded view's quality chip opens the viewing-quality sheet; only a click
    // on the picture itself fills the window.
    void theChipTakesItsOwnClick()
    {
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\n"
                           "Item { SharedScreenView { anchors.fill: parent; sharerName: \"周一鸣\" } }",
                           QSize(800, 450));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The first step leads to the snippet's root Item, the second to the SharedScreenView
        // inside it.
        QQuickItem *shared = window->contentItem()->childItems().value(0)->childItems().value(0);
        QVERIFY(shared);
        // Connects by the signal's text, as the item is known here only as a QQuickItem.
        QSignalSpy full(shared, SIGNAL(fullRequested(bool)));
        QQuickItem *chip = shown(window.get(), QStringLiteral("watchQualityChip"));
        QVERIFY(chip);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        QTRY_VERIFY(shown(window.get(), QStringLiteral("qualityCancel")) &&
                    shown(window.get(), QStringLiteral("qualityCancel"))->isVisible());
        // A click that slipped through to the picture gets time to show up before the count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(full.size(), 0);
        QQuickItem *cancel = shown(window.get(), QStringLiteral("qualityCancel"));
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
        QTRY_VERIFY(!shown(window.get(), QStringLiteral("qualityCancel")) ||
                    !shown(window.get(), QStringLiteral("qualityCancel"))->isVisible());
        // The sheet's own button must not count as a click on the picture either.
        QCOMPARE(full.size(), 0);
        // Lands on the open picture: centred across the 800 wide window, and below its middle.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(400, 300));
        QTRY_COMPARE(full.size(), 1);
        QCOMPARE(full[0][0].toBool(), true);
    }

    void theFullSharedScreen()
    {
        auto track = std::make_shared<PictureTrack>();
        track->picture = QImage(1280, 720, QImage::Format_RGB32);
        track->picture.fill(QColor(0x22, 0x55, 0x99));
        QPainter p(&track->picture);
        p.setPen(Qt::white);
        p.setFont(QFont(QString(), 64));
        p.drawText(track->picture.rect(), Qt::AlignCenter, QStringLiteral("周一鸣的屏幕"));
        // The painter must let go of the picture before the stream's view starts to read it.
        p.end();
        auto stream = std::make_shared<TrackStream>(QStringLiteral("screen"), std::vector<std::shared_ptr<MediaTrack>>{track});
        auto window = show("import QtQuick\nimport Velmora.Pages.Calls\n"
                           "Item { SharedScreenView { anchors.fill: parent; full: true; sharerName: \"周一鸣\" } }",
                           QSize(960, 600));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *view = qobject_cast<StreamView *>(shown(window.get(), QStringLiteral("sharedScreenPicture")));
        QVERIFY(view);
        // Sets the stream on the inner picture view directly, so no call is needed. The track
        // never reports a frame, so a frame that is not null shows that the view fetched one
        // itself.
        view->setStream(MediaStreamRef(stream));
        QTRY_VERIFY(!view->frame().isNull());
        QVERIFY(shown(window.get(), QStringLiteral("exitFullScreen"))->isVisible());
        QTest::qWait(300);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("calls"), QStringLiteral("shared-screen-full"));

        // Esc, the back key (no sheet open) and the exit button each ask to leave full screen.
        QQuickItem *shared = window->contentItem()->childItems().value(0)->childItems().value(0);
        // The keys below go to the item with focus, so without it they would prove nothing.
        QVERIFY(shared && shared->hasActiveFocus());
        QSignalSpy leave(shared, SIGNAL(fullRequested(bool)));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_Back);
        QMetaObject::invokeMethod(shown(window.get(), QStringLiteral("exitFullScreen")), "clicked");
        // Nothing here acts on the requests, so the view stays full and all three ways can be
        // tried in a row.
        QCOMPARE(leave.size(), 3);
        for (const QList<QVariant> &asked : leave)
            QCOMPARE(asked.value(0).toBool(), false);
    }
};

QTEST_MAIN(TestShareViewsLook)
#include "tst_share_views_look.moc"
