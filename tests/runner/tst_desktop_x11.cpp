// Runs on a real X display (its own Xvfb, 1280 x 720, no window manager).
#include "capture_overlay.h"
#include "engine_window.h"
#include "linux/x11_desktop.h"
#include "platform/method_channel.h"
#include "platform/screen_capture.h"
#include "platform/window_channel.h"
#include "support/test_support.h"
#include "window_channel_handler.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSGRendererInterface>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace velmora;
using namespace velmora::runner;
using velmora::test::runTask;

namespace {

constexpr quint32 kKeysymAltL = 0xFFE9;
constexpr quint32 kKeysymA = 0x61;

// Counts the runner's notices to the app on the main window channel, as the app's own
// handler of the channel (which the app root installs as well) hands them on.
struct AppEnd {
    WindowChannel window;
    QStringList received;
    QObject context;
    AppEnd()
    {
        ScreenCapture *notices = ScreenCapture::onHotkey(ChannelMessenger::main());
        QObject::connect(notices, &ScreenCapture::hotkey, &context,
                         [this] { received.append(QStringLiteral("screenshotHotkey")); });
        QObject::connect(notices, &ScreenCapture::cancelled, &context,
                         [this] { received.append(QStringLiteral("screenshotCancelled")); });
    }
};

// The window channel's two ends without a main window: the desktop-wide methods.
struct DesktopChannel {
    ChannelMessenger messenger;
    WindowChannelHandler handler{nullptr, {}};
    MethodChannel runnerEnd{WindowChannel::channelName(), &messenger, ChannelSide::Runner};
    WindowChannel window{&messenger};
    DesktopChannel()
    {
        runnerEnd.setMethodCallHandler([this](MethodCall call) { return handler.handle(std::move(call)); });
    }
};

xcb_connection_t *qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

void fakeKey(quint32 keysym, bool press)
{
    xcb_connection_t *c = qtConnection();
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, x11KeycodeOf(keysym), XCB_CURRENT_TIME,
                        root(c), 0, 0, 0);
    xcb_flush(c);
}

// A round trip: the server has handled every request before, and sent the events they made.
void syncWithServer()
{
    xcb_connection_t *c = qtConnection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A press in the millisecond of the key's last release is the server's auto-repeat to the hot
// key; a person's next press never comes that soon, XTest's may.
void nextMillisecond()
{
    syncWithServer();
    QTest::qWait(5);
}

void tapScreenshotKey()
{
    nextMillisecond();
    fakeKey(kKeysymAltL, true);
    fakeKey(kKeysymA, true);
    fakeKey(kKeysymA, false);
    fakeKey(kKeysymAltL, false);
}

QString failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return channelErrorText(error);
    }
    return QStringLiteral("no failure");
}

std::unique_ptr<QQuickWindow> colouredWindow(const QRect &geometry, const QColor &colour)
{
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(colour);
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(geometry);
    window->show();
    return window;
}

// Of the helper process: what another program gets when it pastes.
int dumpClipboard(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const QByteArray png = mime ? mime->data(QStringLiteral("image/png")) : QByteArray();
    std::fputs(png.toBase64().constData(), stdout);
    return 0;
}

} // namespace

class TestDesktopX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY2(onX11(), "runs on the xcb platform");
    }

    void capturesTheDesktopWithItsWindows()
    {
        DesktopChannel desktop;
        const WindowChannel &window = desktop.window;

        auto red = colouredWindow(QRect(100, 120, 200, 150), Qt::red);
        QVERIFY(QTest::qWaitForWindowExposed(red.get()));
        QTest::qWait(200);
        QCursor::setPos(30, 40);

        const QVariantMap shot = runTask(window.captureScreen()).toMap();
        QCOMPARE(shot.value("left"), QVariant(0));
        QCOMPARE(shot.value("top"), QVariant(0));
        QCOMPARE(shot.value("width"), QVariant(1280));
        QCOMPARE(shot.value("height"), QVariant(720));
        QCOMPARE(shot.value("cursor_x"), QVariant(30));
        QCOMPARE(shot.value("cursor_y"), QVariant(40));
        const QByteArray pixels = shot.value("pixels").toByteArray();
        QCOMPARE(pixels.size(), 1280 * 720 * 4);
        for (qsizetype i = 3; i < pixels.size(); i += 4) {
            if (uchar(pixels[i]) != 255)
                QFAIL("every alpha byte is 255");
        }
        const qsizetype inside = (qsizetype(195) * 1280 + 200) * 4;
        QCOMPARE(pixels.mid(inside, 4), QByteArray("\x00\x00\xff\xff", 4));
        const QVariantList windows = shot.value("windows").toList();
        QVERIFY(!windows.isEmpty());
        QCOMPARE(windows.first(),
                 QVariant(QVariantMap{{"left", 100}, {"top", 120}, {"width", 200}, {"height", 150}}));
    }

    void overlayTakesTheViewAndGivesItBack()
    {
        EngineWindow main;
        QVERIFY(main.create());
        main.mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.mainWindow()));
        AppEnd app;
        auto other = colouredWindow(QRect(900, 500, 200, 100), Qt::blue);
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        other->requestActivate();
        QTRY_VERIFY(other->isActive());

        const QList<QQuickItem *> content = main.mainWindow()->contentItem()->childItems();
        QVERIFY(!content.isEmpty());
        runTask(app.window.enterCapture(0, 0, 1280, 720));
        CaptureOverlay *overlay = main.captureOverlay();
        QVERIFY(overlay && overlay->window());
        QVERIFY2(!overlay->window()->isVisible(), "hidden until presented");
        QCOMPARE(overlay->window()->contentItem()->childItems(), content);
        QVERIFY(main.mainWindow()->contentItem()->childItems().isEmpty());
        QCOMPARE(failureOf(app.window.enterCapture(0, 0, 1280, 720)),
                 QStringLiteral(
                     "PlatformException(CAPTURE_WINDOW, Could not create the desktop capture overlay)"));

        runTask(app.window.presentCapture());
        QTRY_VERIFY(overlay->window()->isActive());
        QTRY_COMPARE(overlay->window()->opacity(), 1.0);
        QCOMPARE(overlay->window()->geometry(), QRect(0, 0, 1280, 720));
        QVERIFY(!runTask(app.window.isForeground()));

        // Alt+F4 only tells the app; the overlay stays until the app ends the capture.
        overlay->window()->close();
        QTRY_COMPARE(app.received, QStringList{"screenshotCancelled"});
        QVERIFY(overlay->window()->isVisible());
        // A later start of the program raises the overlay, not the main window.
        main.activate();
        QTRY_VERIFY(overlay->window()->isActive());

        runTask(app.window.exitCapture());
        QVERIFY(!main.captureOverlay());
        QCOMPARE(main.mainWindow()->contentItem()->childItems(), content);
        QTRY_VERIFY2(other->isActive(), "the window in front before the screenshot is in front again");
    }

    // The runner tells the app of the key. The app answers with a screenshot of its own,
    // whose overlay takes the keyboard focus: the cases below count the key's presses
    // without the app, as on a busy machine its overlay came up in the middle of them.
    void screenshotKeyReachesTheApp()
    {
        EngineWindow main;
        QVERIFY(main.create());
        AppEnd app;
        QVERIFY(runTask(app.window.screenshotHotkey()));
        tapScreenshotKey();
        QTRY_COMPARE(app.received, QStringList{"screenshotHotkey"});
    }

    void screenshotKeyReportsOnePressPerHold()
    {
        X11HotKey key;
        QVERIFY(key.grab());
        QSignalSpy pressed(&key, &X11HotKey::pressed);

        fakeKey(kKeysymAltL, true);
        fakeKey(kKeysymA, true);
        QTest::qWait(800); // past the server's auto-repeat delay
        fakeKey(kKeysymA, false);
        fakeKey(kKeysymAltL, false);
        QTRY_COMPARE(pressed.count(), 1);
        // Everything sent is handled by the server and its events are read before we look.
        syncWithServer();
        QTest::qWait(100);
        QCOMPARE(pressed.count(), 1);

        fakeKey(kKeysymA, true);
        fakeKey(kKeysymA, false);
        tapScreenshotKey();
        QTRY_COMPARE(pressed.count(), 2);
        syncWithServer();
        QTest::qWait(100);
        QCOMPARE(pressed.count(), 2); // A without Alt is no screenshot key
    }

    // While the grab holds, the events go to a window of ours that has the focus in place of
    // the root; the key must not stay held down for us after its release there.
    void screenshotKeyWhileOurWindowHasTheFocus()
    {
        X11HotKey key;
        QVERIFY(key.grab());
        QSignalSpy pressed(&key, &X11HotKey::pressed);
        auto ours = colouredWindow(QRect(0, 0, 300, 200), Qt::white);
        QVERIFY(QTest::qWaitForWindowExposed(ours.get()));
        ours->requestActivate();
        QTRY_VERIFY(ours->isActive());

        tapScreenshotKey();
        QTRY_COMPARE(pressed.count(), 1);
        tapScreenshotKey();
        QTRY_COMPARE(pressed.count(), 2);
    }

    void keyHeldByAnotherProgramIsNotOurs()
    {
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        const quint8 a = x11KeycodeOf(kKeysymA);
        xcb_generic_error_t *error =
            xcb_request_check(other, xcb_grab_key_checked(other, 1, root(other), XCB_MOD_MASK_1, a,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        QVERIFY(!error);
        X11HotKey key;
        QVERIFY(!key.grab());
        xcb_disconnect(other);
        QTRY_VERIFY(key.grab());
    }

    void picturesReachOtherPrograms()
    {
        DesktopChannel desktop;
        const WindowChannel &window = desktop.window;
        const QByteArray rgba = QByteArray::fromHex("ff000080"
                                                    "00ff00ff"
                                                    "0000ffff"
                                                    "ffffff40");

        auto paste = [] {
            QProcess reader;
            reader.start(QCoreApplication::applicationFilePath(), {"--dump-clipboard"});
            // Our event loop must run: this process serves the clipboard.
            if (!QTest::qWaitFor([&reader] { return reader.state() == QProcess::NotRunning; }, 10000))
                return QByteArray();
            return QByteArray::fromBase64(reader.readAllStandardOutput());
        };

        QVERIFY(runTask(window.setClipboardImage({}, rgba, 2, 2)));
        const QImage pasted = QImage::fromData(paste(), "PNG");
        QCOMPARE(pasted.size(), QSize(2, 2));
        QCOMPARE(pasted.pixelColor(0, 0), QColor(255, 0, 0, 0x80));
        QCOMPARE(pasted.pixelColor(1, 1), QColor(255, 255, 255, 0x40));

        QImage given(5, 3, QImage::Format_RGB32);
        given.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        given.save(&buffer, "PNG");
        QVERIFY(runTask(window.setClipboardImage(png, rgba, 2, 2)));
        QCOMPARE(paste(), png);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--dump-clipboard") == 0)
        return dumpClipboard(argc, argv);
    QGuiApplication app(argc, argv);
    TestDesktopX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_x11.moc"
