/*
 * Builds the main window and ties the app's method channels to the runner's services: sign-in,
 * window requests, the screenshot key, the capture overlay and the media preview. Calls from the
 * app reach a handler through its channel; the window handler gets this object as its host. Events
 * go the other way as messages sent on the channels. create() must succeed before the channels
 * exist, so methods that can run earlier or after a failure test their pointers first.
 */
#include "engine_window.h"

#include "browser_login_handler.h"
#include "capture_overlay.h"
#include "linux/x11_desktop.h"
#include "platform/browser_login.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "preview_window.h"
#include "sign_in_link.h"

#include <QQuickWindow>

namespace velmora::runner {

EngineWindow::EngineWindow(DesktopOpeners openers, QObject *parent)
    : QObject(parent), m_openers(std::move(openers))
{
}

EngineWindow::~EngineWindow()
{
    // The content goes back into the main window before anything it shows goes away.
    m_preview.reset();
    m_overlay.reset();
    m_hotKey.reset();
    // The channels go while their handlers still live, because each callback holds a bare handler
    // pointer. The hot key went before the window channel, which its callback uses without a
    // check.
    m_loginChannel.reset();
    m_windowChannel.reset();
    m_backgroundChannel.reset();
    m_main.engine.reset();
}

ChannelMessenger *EngineWindow::messenger() const
{
    return m_main.engine ? ChannelMessenger::forEngine(m_main.engine.get()) : nullptr;
}

bool EngineWindow::create()
{
    m_main = createMainWindow();
    if (!m_main.window)
        return false;
    ChannelMessenger *channels = messenger();

    m_loginHandler = std::make_unique<BrowserLoginHandler>();
    m_loginChannel =
        std::make_unique<MethodChannel>(BrowserLogin::channelName(), channels, ChannelSide::Runner);
    m_loginChannel->setMethodCallHandler(
        [handler = m_loginHandler.get()](MethodCall call) { return handler->handle(std::move(call)); });

    m_windowHandler = std::make_unique<WindowChannelHandler>(this, m_openers);
    m_windowChannel =
        std::make_unique<MethodChannel>(WindowChannel::channelName(), channels, ChannelSide::Runner);
    m_windowChannel->setMethodCallHandler(
        [handler = m_windowHandler.get()](MethodCall call) { return handler->handle(std::move(call)); });

    // The scan page asks the host to get its scanner ready; a desktop has nothing to prepare
    // (the page finds the camera, or its absence, itself).
    m_backgroundChannel =
        std::make_unique<MethodChannel>(QStringLiteral("velmora/background"), channels, ChannelSide::Runner);
    m_backgroundChannel->setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
        // The co_return makes the lambda a coroutine, so this exception is delivered through the
        // returned task, not thrown at the call itself.
        if (call.method != QLatin1StringView("prepareScanner"))
            throw MissingPluginException(QStringLiteral("velmora/background"), call.method);
        co_return QVariant(true);
    });

    m_hotKey = std::make_unique<X11HotKey>();
    // A key that cannot be grabbed does not fail create(); hotKeyRegistered() then reports false.
    if (m_hotKey->grab()) {
        connect(m_hotKey.get(), &X11HotKey::pressed, this,
                [this] { m_windowChannel->send(QStringLiteral("screenshotHotkey")); });
    }
    // Clicking the main window during a screenshot brings the overlay back instead.
    connect(m_main.window, &QWindow::activeChanged, this, [this] {
        if (m_overlay && m_main.window->isActive())
            m_overlay->bringToFront();
    });
    return true;
}

bool EngineWindow::acceptForwardedLink(const QByteArray &data)
{
    if (!isForwardedSignInLink(data))
        return false;
    // Stored before the message goes out, so the link is already there when the app reacts.
    // Without a login channel it simply stays pending.
    PendingLoginLink::set(data);
    if (m_loginChannel)
        m_loginChannel->send(QStringLiteral("available"));
    return true;
}

void EngineWindow::activate()
{
    if (m_overlay) {
        m_overlay->bringToFront();
        return;
    }
    QQuickWindow *window = m_main.window;
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

bool EngineWindow::hotKeyRegistered() const
{
    return m_hotKey && m_hotKey->isGrabbed();
}

bool EngineWindow::enterCapture(const QRect &native)
{
    if (m_overlay || !m_main.window)
        return false;
    // Cancelling only tells the app; the overlay stays until exitCapture() drops it.
    auto overlay = std::make_unique<CaptureOverlay>(m_main.window, [this] {
        if (m_windowChannel)
            m_windowChannel->send(QStringLiteral("screenshotCancelled"));
    });
    if (!overlay->create(native))
        return false;
    // Kept only once it has been created, so a failed attempt leaves no overlay to block the next
    // one.
    m_overlay = std::move(overlay);
    return true;
}

void EngineWindow::presentCapture()
{
    if (m_overlay)
        m_overlay->present();
}

void EngineWindow::exitCapture()
{
    m_overlay.reset();
    if (m_main.window)
        m_main.window->update();
}

bool EngineWindow::openMediaPreview(const QVariantMap &selection)
{
    if (!m_preview)
        m_preview = std::make_unique<PreviewWindow>([this] { return m_main.window; });
    return m_preview->open(selection);
}

void EngineWindow::closeMediaPreview()
{
    if (m_preview)
        m_preview->close();
}

} // namespace velmora::runner
