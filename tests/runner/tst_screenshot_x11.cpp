// A whole screenshot on a real X display (its own Xvfb, 1280 x 720, no window manager): the
// runner's Alt+A grab pressed through XTest, the editor in the runner's overlay, a region
// dragged, an arrow and a mosaic drawn, Enter; the open conversation's composer then holds the
// picture. A picture of the editor goes to screenshots/screenshot-x11/.
#include "capture_overlay.h"
#include "core/state/providers.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "l10n/app_locale.h"
#include "linux/x11_desktop.h"
#include "pages/conversation_page/composer/composer_state.h"
#include "pages/pages_qml.h"
#include "platform/method_channel.h"
#include "platform/screen_capture.h"
#include "platform/window_channel.h"
#include "support/screenshots.h"
#include "ui/screenshots.h"
#include "ui/views.h"
#include "window_channel_handler.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::runner;

namespace {

// Keysyms, not keycodes: the code of a key depends on the server's keyboard map, so key() looks it
// up at the time of each event.
constexpr quint32 kKeysymAltL = 0xFFE9;
constexpr quint32 kKeysymA = 0x61;
constexpr quint32 kKeysymReturn = 0xFF0D;

// Borrows Qt's own connection, which Qt owns and which must not be closed here. It exists only on
// the xcb platform, and initTestCase() checks that before a test gets this far.
xcb_connection_t *qtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Takes the first screen of the server, which is enough for a display with a single screen.
xcb_window_t root(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Injects one input event at the server, so it takes the same way as real input, including key
// grabs. The flush is needed because xcb buffers requests. The wait runs the event loop, letting
// Qt handle this event before the next one is sent.
void fake(quint8 type, quint8 detail, int x = 0, int y = 0)
{
    xcb_connection_t *c = qtConnection();
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root(c), qint16(x), qint16(y), 0);
    xcb_flush(c);
    QTest::qWait(30);
}
void key(quint32 keysym, bool press)
{
    fake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, x11KeycodeOf(keysym));
}
void moveTo(QPoint p)
{
    // For motion, a detail of 0 means that x and y are absolute positions on the root window.
    fake(XCB_MOTION_NOTIFY, 0, p.x(), p.y());
}
// Moves in six steps with the button held, because a single jump may not be recognised as a drag.
// From (200, 150) to (900, 560) the first step lands on (317, 218). Multiplying before dividing
// makes the sixth land exactly on the end point.
void dragOnScreen(QPoint from, QPoint to)
{
    moveTo(from);
    fake(XCB_BUTTON_PRESS, 1);
    for (int i = 1; i <= 6; ++i)
        moveTo(from + (to - from) * i / 6);
    fake(XCB_BUTTON_RELEASE, 1);
}
// A fake button event happens wherever the pointer is, so the pointer has to be moved there first.
void clickOnScreen(QPoint p)
{
    moveTo(p);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
}

// The runner's side of the window as the main window's engine has it, with this test's window.
class Host final : public WindowHost {
public:
    // The window is borrowed and has to outlive the host.
    explicit Host(QQuickWindow *window) : m_window(window) {}
    QQuickWindow *mainWindow() const override { return m_window; }
    // The test grabs the key itself, so the handler is simply told that a hotkey is registered.
    bool hotKeyRegistered() const override { return true; }
    // Allows one capture at a time. The new overlay is stored only after create() succeeds, so a
    // failure leaves no half-made overlay and a later attempt can start again.
    bool enterCapture(const QRect &native) override
    {
        if (overlay)
            return false;
        auto made = std::make_unique<CaptureOverlay>(m_window, [] {});
        if (!made->create(native))
            return false;
        overlay = std::move(made);
        return true;
    }
    void presentCapture() override
    {
        if (overlay)
            overlay->present();
    }
    // Destroys the overlay and its window, so pointers to them are invalid from here on.
    void exitCapture() override { overlay.reset(); }

    // Public because the test watches it: non-null while a capture runs, null again once it has
    // ended.
    std::unique_ptr<CaptureOverlay> overlay;

private:
    QQuickWindow *m_window;
};

// Searches depth first and returns the first match, or null. It follows childItems(), the visual
// tree, since QML items need not be QObject children of the item that shows them.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Gives the position that moveTo() expects. The item must not be null and must be in a window, or
// the mapping has no screen position to work from.
QPoint centreOnScreen(QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class TestScreenshotX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY2(onX11(), "runs on the xcb platform");
        // Style, QML types and language are set up before a component is compiled, because the
        // scene below imports Velmora.Ui and would not load without its registration.
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerUiQml();
        registerPagesQml();
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
    }

    void altAToComposer()
    {
        // Made current before the QML is created and cleared again at the end, before the
        // container is disposed of.
        ProviderContainer container;
        ProviderContainer::setCurrent(&container);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        AppLocale::instance().attachToEngine(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velmora.Ui\n"
                          "Item { anchors.fill: parent\n"
                          "Rectangle { anchors.fill: parent; color: '#2f6f8f' }\n"
                          "Rectangle { x: 300; y: 200; width: 500; height: 300; color: '#f4f1e8'\n"
                          "  Text { anchors.centerIn: parent; text: '楼下便利店 8 点关门'; font.pixelSize: 28 } }\n"
                          "UiHost {} }",
                          QUrl());
        auto *content = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(content, qPrintable(component.errorString()));
        QQuickWindow window;
        // The scene has no QObject parent: it goes before the window it is shown in.
        const std::unique_ptr<QQuickItem> scene(content);
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        // Frameless, at the origin and as large as the screen, so positions in the scene are also
        // screen positions.
        window.setGeometry(0, 0, 1280, 720);
        // Makes the scene visible in the window without handing over ownership, which stays with
        // the unique_ptr.
        content->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The hotkey's path: the X server reports the grabbed key, hotKey emits pressed, runnerEnd
        // sends "screenshotHotkey" over this messenger, and the app side asks the runner for an
        // overlay through the handler and host.
        ChannelMessenger messenger;
        Host host(&window);
        WindowChannelHandler handler(&host, {});
        MethodChannel runnerEnd(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        runnerEnd.setMethodCallHandler([&handler](MethodCall call) { return handler.handle(std::move(call)); });
        X11HotKey hotKey;
        QVERIFY(hotKey.grab());
        connect(&hotKey, &X11HotKey::pressed, this, [&runnerEnd] { runnerEnd.send(QStringLiteral("screenshotHotkey")); });

        ComposerState composer(container);
        // A process-wide target that refers to the local composer, so it is reset before this
        // function returns.
        screenshotTarget() = {&composer, [&composer](const QByteArray &png) { composer.takeScreenshot(png); }};
        Screenshots::Hooks hooks;
        hooks.shown = [&window] { return window.isVisible(); };
        hooks.messenger = &messenger;
        Screenshots shots(container, hooks);

        // Alt goes down first so that it is held when A is pressed. Both are released again, or
        // the later Return would arrive as Alt+Return.
        key(kKeysymAltL, true);
        key(kKeysymA, true);
        key(kKeysymA, false);
        key(kKeysymAltL, false);
        QTRY_VERIFY_WITH_TIMEOUT(host.overlay && host.overlay->window() && host.overlay->window()->isVisible(), 10000);
        QQuickWindow *overlay = host.overlay->window();
        QTRY_VERIFY(findItem(overlay->contentItem(), QStringLiteral("screenshotPage")));
        // Return goes to the window with keyboard focus, so the overlay must be active before keys
        // are sent.
        QTRY_VERIFY(overlay->isActive());

        // Selects a region of 700 x 410. The arrow and the mosaic stroke below stay inside it.
        dragOnScreen(QPoint(200, 150), QPoint(900, 560));
        QQuickItem *arrow = nullptr;
        // The item is looked up again on each try, as the tool may appear only after the region
        // has been drawn.
        QTRY_VERIFY((arrow = findItem(overlay->contentItem(), QStringLiteral("screenshotTool2"))) && arrow->isVisible());
        clickOnScreen(centreOnScreen(arrow));
        dragOnScreen(QPoint(260, 480), QPoint(520, 260));
        clickOnScreen(centreOnScreen(findItem(overlay->contentItem(), QStringLiteral("screenshotTool4"))));
        // The card spans 300 to 800 by 200 to 500, so its centred text lies around (550, 350) and
        // this stroke runs right across it.
        dragOnScreen(QPoint(400, 350), QPoint(700, 350));
        clickOnScreen(centreOnScreen(findItem(overlay->contentItem(), QStringLiteral("screenshotTool4"))));
        // Lets the last changes be painted before the picture is taken.
        QTest::qWait(300);

        const QImage editor = overlay->grabWindow();
        QVERIFY(!editor.isNull());
        test::saveScreenshot(editor, QStringLiteral("screenshot-x11"), QStringLiteral("editor"));
        // Nothing may reach the composer before the capture is confirmed, so the 1 expected below
        // can only come from Return.
        QCOMPARE(composer.itemCount(), 0);

        key(kKeysymReturn, true);
        key(kKeysymReturn, false);
        QTRY_COMPARE_WITH_TIMEOUT(composer.itemCount(), 1, 10000);
        QTRY_VERIFY(!host.overlay);
        QTRY_VERIFY(!shots.busy());
        // Once the capture is over, the scene must belong to its own window and not to the
        // overlay.
        QCOMPARE(content->window(), &window);

        screenshotTarget() = {};
        shots.dispose();
        ProviderContainer::setCurrent(nullptr);
        container.dispose();
    }
};

int main(int argc, char **argv)
{
    // The application object comes first, since the test uses its X connection and creates
    // windows.
    QGuiApplication app(argc, argv);
    TestScreenshotX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshot_x11.moc"
