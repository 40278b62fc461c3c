// The main window and tray as the desktop drives them, against a recorded window, tray and
// window channel.
#include "desktop/desktop.h"
#include "desktop_fakes.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

using namespace velmora;
using namespace velmora::test;

namespace {

// Wraps a shared result in a task, the form runTask() takes. The parameter is by value, so the
// coroutine holds its own copy while it waits.
QCoro::Task<> settled(SharedResult<> result)
{
    co_await result;
}

// A Desktop wired to fakes. The logs are shared with the fake window and tray, which Desktop owns,
// so a test can still read them after the window is destroyed.
struct Fixture {
    std::shared_ptr<WindowLog> window = std::make_shared<WindowLog>();
    std::shared_ptr<TrayLog> tray = std::make_shared<TrayLog>();
    WindowRecorder runner;
    int exits = 0;
    std::unique_ptr<Desktop> desktop;

    explicit Fixture(bool withChannel = true, bool withTray = true)
    {
        Desktop::Parts parts;
        // This and the lambdas below capture the fixture's address, so a Fixture must stay where
        // it was built.
        parts.window = [this] { return std::make_unique<FakeWindow>(window); };
        if (withTray)
            parts.tray = [this] { return std::make_unique<FakeTray>(tray); };
        // A messenger with no runner handler answers every call as a missing plugin.
        parts.messenger = withChannel ? &runner.messenger : &silent;
        parts.assetRoot = velmora::test::sourcePath();
        // Counts the exits instead of ending the test process.
        parts.exit = [this] { ++exits; };
        desktop = std::make_unique<Desktop>(std::move(parts));
    }
    ChannelMessenger silent;
};

} // namespace

class TestDesktopWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closeHidesAndTheTrayBringsTheWindowBack()
    {
        Fixture f;
        f.desktop->showAndFocus();
        QVERIFY(f.window->calls.isEmpty()); // inert before it is prepared
        f.desktop->prepare();
        QCOMPARE(f.window->minimum, QSize(360, 500));
        QVERIFY(f.tray->visible);
        QCOMPARE(f.tray->icons, QStringList{QStringLiteral("tray.ico")});

        // With a tray to come back from, a click on close only hides the window, and the program
        // does not exit.
        f.window->clickClose();
        QVERIFY(!f.window->visible);
        QCOMPARE(f.exits, 0);

        // Minimised as well as hidden, so that the double click has to restore before it shows and
        // focuses. The order of the three calls is part of the check.
        f.window->minimized = true;
        f.window->calls.clear();
        f.tray->onEvent(TrayIcon::Event::Other);
        QVERIFY(f.window->calls.isEmpty());
        f.tray->onEvent(TrayIcon::Event::DoubleClick);
        QCOMPARE(f.window->calls, (QStringList{"restore", "show", "focus"}));
        QVERIFY(f.window->visible);
    }

    void trayMenuUnreadPictureAndQuit()
    {
        Fixture f;
        f.desktop->prepare();
        f.desktop->setTrayMenu(QStringLiteral("打开栖木邻里"), QStringLiteral("退出"), QStringLiteral("栖木邻里"));
        // The same texts again: the menu is not rebuilt, and the count stays at 1 until a text
        // changes.
        f.desktop->setTrayMenu(QStringLiteral("打开栖木邻里"), QStringLiteral("退出"), QStringLiteral("栖木邻里"));
        QCOMPARE(f.tray->menus, 1);
        QCOMPARE(f.tray->toolTip, QStringLiteral("栖木邻里"));
        f.desktop->setTrayMenu(QStringLiteral("Open Qimu Linli"), QStringLiteral("Quit"), QStringLiteral("Qimu Linli"));
        QCOMPARE(f.tray->menus, 2);
        QCOMPARE(f.tray->open, QStringLiteral("Open Qimu Linli"));

        // The icon list begins with the one set by prepare(). The repeated true adds nothing, so
        // three calls give two further entries.
        f.desktop->setTrayUnread(true);
        f.desktop->setTrayUnread(true);
        f.desktop->setTrayUnread(false);
        QCOMPARE(f.tray->icons, (QStringList{"tray.ico", "tray_unread.ico", "tray.ico"}));
        // A picture that cannot be loaded leaves the one shown.
        f.desktop->setTrayIcon(QStringLiteral("assets/missing.ico"));
        QCOMPARE(f.desktop->trayImage(), QStringLiteral("assets/tray.ico"));

        f.window->clickClose();
        f.tray->onOpen();
        QVERIFY(f.window->visible);
        // Quitting has to lift preventClose, or the window would go on treating a close as hiding.
        // The tray icon goes too, and exit is called once.
        f.tray->onQuit();
        QVERIFY(!f.tray->visible);
        QVERIFY(!f.window->preventClose);
        QVERIFY(f.window->calls.contains(QStringLiteral("destroy")));
        QCOMPARE(f.exits, 1);
    }

    // No tray icon, or one that no notification area shows: the window works, and closing it
    // quits, since a hidden window could never come back.
    void withoutTrayTheWindowStillWorksAndClosingQuits_data()
    {
        QTest::addColumn<bool>("withTray");
        QTest::addColumn<bool>("host");
        QTest::newRow("no tray icon") << false << true;
        QTest::newRow("no notification area") << true << false;
    }
    void withoutTrayTheWindowStillWorksAndClosingQuits()
    {
        QFETCH(bool, withTray);
        QFETCH(bool, host);
        Fixture f(true, withTray);
        // Must be set before prepare(), so that the state is already in place when the tray is set
        // up.
        f.tray->host = host;
        f.desktop->prepare();
        QVERIFY(f.desktop->isEnabled());
        // hasTray() tells only that an icon was made. It stays true in the row where no
        // notification area shows it, so it cannot alone decide whether closing may hide the
        // window.
        QCOMPARE(f.desktop->hasTray(), withTray);
        if (!withTray) {
            // Without an icon the unread state is not even recorded.
            f.desktop->setTrayUnread(true);
            QVERIFY(!f.desktop->trayUnread());
        }
        f.desktop->showAndFocus();
        QVERIFY(f.window->visible);
        f.window->clickClose();
        QVERIFY(f.window->calls.contains(QStringLiteral("destroy")));
        QVERIFY(!f.window->preventClose);
        QCOMPARE(f.exits, 1);
    }

    void shareBarWithoutChannelThenAnExitQueuedRightAfter()
    {
        // No runner answers here, so the work area cannot be asked for and the bar must be placed
        // without it.
        Fixture f(false);
        f.desktop->prepare();
        // An ordinary rectangle underneath both the maximised and the full screen state, so each
        // of the three can be checked separately after the exit.
        f.window->bounds = QRect(40, 30, 1000, 700);
        f.window->maximized = true;
        f.window->fullScreen = true;
        // Neither call is awaited in between. Both only join the queue, so the exit is requested
        // before the enter has saved anything.
        SharedResult<> entered = f.desktop->enterShareBar();
        SharedResult<> exited = f.desktop->exitShareBar();
        QVERIFY(f.window->boundsSet.isEmpty()); // both wait their turn
        // Waiting for the exit is enough: the queue runs in order, so the enter has settled by
        // then.
        runTask(settled(exited));
        // The bar was placed, then the state saved by the enter came back.
        QCOMPARE(f.window->boundsSet, (QList<QRect>{QRect(380, 8, 520, 60), QRect(40, 30, 1000, 700)}));
        QVERIFY(entered.isSettled());
        // Full screen is not brought back, while the maximised state and the old bounds are.
        QVERIFY(!f.window->fullScreen);
        QVERIFY(f.window->maximized);
        QVERIFY(!f.window->alwaysOnTop);
        QVERIFY(!f.window->titleBarHidden);
        QVERIFY(f.window->resizable);
        QCOMPARE(f.window->minimum, QSize(360, 500));
        QCOMPARE(f.window->calls.last(), QStringLiteral("focus"));
        // Leaving again does nothing.
        f.window->calls.clear();
        // There is no saved state any more, so a second exit must not touch the window.
        runTask(settled(f.desktop->exitShareBar()));
        QVERIFY(f.window->calls.isEmpty());
    }

    void theShareBarIsASmallTopMostWindow()
    {
        Fixture f(false);
        f.desktop->prepare();
        f.window->fullScreen = true;
        runTask(settled(f.desktop->enterShareBar()));
        QCOMPARE(f.window->bounds, QRect(380, 8, 520, 60));
        QVERIFY(f.window->alwaysOnTop);
        QVERIFY(f.window->titleBarHidden);
        QVERIFY(!f.window->resizable);
        QVERIFY(!f.window->fullScreen);
        // The normal minimum of 360 x 500 would not allow a bar 60 high, so the limit is lifted
        // while the bar is shown.
        QCOMPARE(f.window->minimum, QSize(0, 0));
        QVERIFY(f.desktop->isShareBar());
    }

    void shareBarFollowsTheWorkAreaAndIgnoresNotificationClicks()
    {
        Fixture f;
        // The reply is x, y, width and height, as doubles. The origin is not zero, so a placement
        // that forgets to add it fails.
        f.runner.answers.insert(QStringLiteral("workArea"),
                                [](const QVariant &) { return QVariantList{100.0, 50.0, 1920.0, 1000.0}; });
        f.runner.answers.insert(QStringLiteral("excludeFromCapture"), [](const QVariant &) { return true; });
        f.desktop->prepare();
        runTask(settled(f.desktop->enterShareBar()));
        runTask(settled(f.desktop->enterShareBar())); // a second entry changes nothing
        // Centred in the work area and 8 below its top: x = 100 + (1920 - 520) / 2 = 800, y = 50 +
        // 8 = 58.
        QCOMPARE(f.window->bounds, QRect(800, 58, 520, 60));
        f.window->calls.clear();
        // As a bar the window ignores this call, so a notification click does not disturb the
        // sharing.
        f.desktop->showAndFocus();
        QVERIFY(f.window->calls.isEmpty());
        runTask(settled(f.desktop->resizeShareBar(QSize(640, 72))));
        // Resizing keeps the top left corner. Centring a width of 640 again would have given x =
        // 740.
        QCOMPARE(f.window->bounds, QRect(800, 58, 640, 72));
        runTask(settled(f.desktop->exitShareBar()));
        // The work area is asked for once, though enterShareBar() was called twice. The capture
        // exclusion is switched on by the enter and off by the exit.
        QCOMPARE(f.runner.methods(), (QStringList{"workArea", "excludeFromCapture", "excludeFromCapture"}));
        QCOMPARE(f.runner.calls.at(1).arguments, QVariant(true));
        QCOMPARE(f.runner.calls.at(2).arguments, QVariant(false));
    }

    void aFailingQueuedOperationDoesNotStopTheNext()
    {
        Fixture f;
        QStringList order;
        // The result is dropped on purpose: the failure of the first operation must neither block
        // the queue nor reach the second.
        f.desktop->runQueued([&order]() -> QCoro::Task<> {
            order << QStringLiteral("first");
            throw std::runtime_error("boom");
            co_return;
        });
        SharedResult<> last = f.desktop->runQueued([&order]() -> QCoro::Task<> {
            order << QStringLiteral("second");
            co_return;
        });
        runTask(settled(last));
        QCOMPARE(order, (QStringList{"first", "second"}));
    }

    void badgeIsSentOnlyOnChange()
    {
        Fixture f;
        f.runner.answers.insert(QStringLiteral("badge"), [](const QVariant &) { return QVariant(); });
        runTask(f.desktop->setBadge(3)); // not prepared: nothing
        QVERIFY(f.runner.calls.isEmpty());
        f.desktop->prepare();
        runTask(f.desktop->setBadge(150));
        // The same count again sends nothing, so the three calls after prepare() reach the runner
        // as two, for 150 and for 0.
        runTask(f.desktop->setBadge(150));
        runTask(f.desktop->setBadge(0));
        QCOMPARE(f.runner.methods(), (QStringList{"badge", "badge"}));
        const QVariantMap args = f.runner.calls.at(0).arguments.toMap();
        // The text carries the full count, while the picture for the same number shows 99+.
        QCOMPARE(args.value(QStringLiteral("text")).toString(), QStringLiteral("150"));
        QCOMPARE(args.value(QStringLiteral("size")).toInt(), 32);
        QCOMPARE(args.value(QStringLiteral("pixels")).toByteArray(), renderBadgeIcon(150));
        // Zero is sent without arguments, not as a picture of a 0.
        QVERIFY(!f.runner.calls.at(1).arguments.isValid());
    }

    void badgePicture_data()
    {
        // The rows 99 and 100 mark the step: 99 is the last number written out, and from 100 on
        // the label is 99+.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("one digit") << 7 << QStringLiteral("7");
        QTest::newRow("two digits") << 42 << QStringLiteral("42");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("100 and more") << 150 << QStringLiteral("99+");
    }
    // The tray pictures are read before the first frame. Their entries are DIBs: a PNG entry
    // makes Qt's icon reader load every image format plugin there is, which start-up waits for.
    void trayPicturesHoldTwoDibSizes_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("normal") << QStringLiteral("assets/tray.ico");
        QTest::newRow("unread") << QStringLiteral("assets/tray_unread.ico");
    }
    void trayPicturesHoldTwoDibSizes()
    {
        QFETCH(QString, asset);
        QFile file(sourcePath(asset));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 6);
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        // An ICO file starts with a 6 byte header whose last two bytes, at offset 4, hold the
        // number of pictures.
        const int count = qFromLittleEndian<quint16>(data + 4);
        QCOMPARE(count, 2);
        for (int entry = 0; entry < count; ++entry) {
            // The directory entries follow the header at 16 bytes each, and the picture's file
            // offset sits 12 bytes into its entry. For the second entry that is 6 + 16 = 22, with
            // the offset read at 34.
            const qsizetype at = 6 + 16 * entry;
            QVERIFY(bytes.size() >= at + 16);
            const quint32 offset = qFromLittleEndian<quint32>(data + at + 12);
            QVERIFY(offset + 8 <= quint32(bytes.size()));
            // A PNG entry would begin with this signature at its offset; a DIB starts with its
            // header size instead.
            QVERIFY2(!bytes.mid(offset, 8).startsWith("\x89PNG"), qPrintable(asset));
        }
        // The second pass reads the same file through Qt, to show that each picture really decodes
        // and has an alpha channel. The sizes are compared in file order, 16 before 32.
        QImageReader reader(file.fileName());
        QList<int> sizes;
        for (int index = 0; index < reader.imageCount(); ++index) {
            QVERIFY(reader.jumpToImage(index));
            const QImage image = reader.read();
            QVERIFY(!image.isNull());
            QVERIFY(image.hasAlphaChannel());
            sizes << image.width();
        }
        QCOMPARE(sizes, (QList<int>{16, 32}));
    }

    void badgePicture()
    {
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(badgeLabel(count), label);
        const QByteArray rgba = renderBadgeIcon(count);
        QCOMPARE(rgba.size(), 32 * 32 * 4);
        // This QImage does not copy the bytes but uses them in place, so rgba must stay alive and
        // unchanged as long as the image is read.
        const QImage image(reinterpret_cast<const uchar *>(rgba.constData()), 32, 32, QImage::Format_RGBA8888);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);                  // outside the disc
        // Near the top centre, above the label. QColor::rgb() has full alpha, so the pixel must be
        // opaque as well as the right red.
        QCOMPARE(image.pixel(16, 2), QColor(0xF0, 0x44, 0x38).rgb()); // the disc, straight alpha
        // Counts the light pixels of the label. Red alone would not do, since the disc has red
        // 240; its green is only 68, which keeps it below the limit of 200.
        int white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                white += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200;
        // A low limit, because the number of light pixels depends on the font and its smoothing.
        QVERIFY2(white > 10, "the label is drawn");
    }
};

QTEST_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
