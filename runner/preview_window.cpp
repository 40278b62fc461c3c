/*
 * Runs the media preview in a second window with its own engine, and passes requests to it over a
 * method channel. A request that arrives before the engine has said "ready" waits in
 * PreviewRequests and is sent as "show" once it does. Closing drops the channel, window and engine
 * together and resets that state, so the next open starts from nothing.
 */
#include "preview_window.h"

#include "app.h"
#include "clipboard_images.h"
#include "core/desktop_rules.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace velmora::runner {

std::optional<QVariantMap> PreviewRequests::request(QVariantMap selection)
{
    if (m_ready) {
        m_pending.reset();
        return selection;
    }
    m_pending = std::move(selection);
    return std::nullopt;
}

std::optional<QVariantMap> PreviewRequests::ready()
{
    m_ready = true;
    // Moving out of an optional leaves it engaged around a moved-from map. Without the reset, a
    // second "ready" would deliver that leftover.
    std::optional<QVariantMap> delivered = std::move(m_pending);
    m_pending.reset();
    return delivered;
}

// Clearing the ready flag matters as much as dropping the request: the next window has a new
// engine, which must announce itself before anything is sent to it.
void PreviewRequests::closed()
{
    m_pending.reset();
    m_ready = false;
}

QRect previewGeometry(const QRect &main, const QRect &workArea)
{
    // Qt's coordinates are logical already: one pixel to a logical pixel.
    const core::WindowRect placed = core::previewPlacement(
        core::WindowRect{main.left(), main.top(), main.width(), main.height()},
        core::WindowRect{workArea.left(), workArea.top(), workArea.width(), workArea.height()}, 96);
    return QRect(int(placed.left), int(placed.top), int(placed.width), int(placed.height));
}

PreviewWindow::PreviewWindow(std::function<QQuickWindow *()> mainWindow, QObject *parent)
    : QObject(parent), m_mainWindow(std::move(mainWindow))
{
}

PreviewWindow::~PreviewWindow()
{
    close();
}

// The engine stays in a local until its window exists, so a failure destroys it and leaves the
// members untouched for another try.
bool PreviewWindow::create()
{
    auto engine = std::make_unique<QQmlEngine>();
    QQuickWindow *window = mediaPreviewMain(*engine);
    if (!window)
        return false;
    m_engine = std::move(engine);
    m_window = window;
    m_channel = std::make_unique<MethodChannel>(WindowChannel::channelName(), ChannelMessenger::forEngine(m_engine.get()),
                                                ChannelSide::Runner);
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });

    QQuickWindow *main = m_mainWindow ? m_mainWindow() : nullptr;
    // Falls back from the main window's screen to the primary one, and then to a fixed area when
    // there is no screen.
    const QScreen *screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    const QRect mainRect = main ? main->frameGeometry() : area;
    window->setGeometry(previewGeometry(mainRect, area));
    // The window's own close box closes it as "close" does, once its events are done.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QTimer::singleShot(0, this, [this] { close(); });
    });
    return true;
}

bool PreviewWindow::open(const QVariantMap &selection)
{
    const bool fresh = !m_window;
    if (fresh && !create())
        return false;
    m_window->setTitle(selection.value(QStringLiteral("name")).toString());
    // Only the minimised flag is cleared, so a window that was also maximised comes back
    // maximised.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    deliver(m_requests.request(selection));
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    return true;
}

void PreviewWindow::deliver(const std::optional<QVariantMap> &selection)
{
    if (selection && m_channel)
        m_channel->send(QStringLiteral("show"), *selection);
}

// May be called repeatedly: with nothing left to release, no signal is emitted. The destructor
// comes through here too, so closedWindow can be emitted during destruction.
void PreviewWindow::close()
{
    const bool hadWindow = m_window || m_engine;
    m_requests.closed();
    m_channel.reset();
    if (m_window) {
        // Disconnected first, because hiding during the deletion would otherwise schedule another
        // close.
        m_window->disconnect(this);
        delete m_window.data();
    }
    m_engine.reset();
    if (hadWindow)
        emit closedWindow();
}

// The call is taken by value so that it lives in the coroutine frame, which `method` refers into.
// An unknown method's exception reaches whoever awaits the task.
QCoro::Task<QVariant> PreviewWindow::handle(MethodCall call)
{
    const QString &method = call.method;
    if (method == QLatin1StringView("ready")) {
        deliver(m_requests.ready());
        co_return QVariant();
    }
    if (method == QLatin1StringView("close")) {
        // Not inside the engine's own call: the window and engine go on the next turn.
        QTimer::singleShot(0, this, [this] { close(); });
        co_return QVariant();
    }
    if (method == QLatin1StringView("setClipboardImage"))
        co_return writeClipboardImage(call.arguments);
    throw MissingPluginException(WindowChannel::channelName(), method);
}

} // namespace velmora::runner
