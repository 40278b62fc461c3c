/*
 * Drives the main window, tray icon and taskbar badge; m_enabled stays false, and the window
 * operations do nothing, until prepare has obtained a window. The share bar reuses that same
 * window: entering saves its bounds and state and shrinks it to a strip at the top of the work
 * area, and leaving puts it back. Enter, exit and resize are chained through m_queue, so they run
 * one after the other in call order. While the bar is up, showAndFocus does nothing.
 */
#include "desktop/desktop.h"

#include "desktop/desktop_logging.h"
#include "desktop/desktop_window.h"
#include "platform/app_assets.h"
#include "platform/window_channel.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace velmora {

namespace {

// Set in prepare() and put back when the share bar ends, since the bar itself needs a smaller
// size.
constexpr QSize kMinimumSize{360, 500};
constexpr int kBarWidth = 520;
constexpr int kBarHeight = 60;
constexpr int kBarTop = 8;
const QRect kDefaultWorkArea{0, 0, 1280, 720};

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return channelErrorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The link is resolved even when the operation throws; otherwise the operations queued behind it
// would wait for ever.
QCoro::Task<> chain(SharedResult<> previous, Desktop::Operation operation, SharedResult<> next)
{
    co_await previous;
    try {
        co_await operation();
    } catch (...) {
        qCWarning(lcDesktop).noquote() << QStringLiteral("Share bar: ") + errorText(std::current_exception());
    }
    next.resolve();
}

// The work area from the runner's answer: exactly four numbers, else the default.
QRect workAreaOf(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantList)
        return kDefaultWorkArea;
    const QVariantList list = reply.toList();
    if (list.size() != 4)
        return kDefaultWorkArea;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = list.at(i).toDouble(&ok);
        const int type = list.at(i).typeId();
        if (!ok || (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong))
            return kDefaultWorkArea;
    }
    return QRect(qRound(v[0]), qRound(v[1]), qRound(v[2]), qRound(v[3]));
}

} // namespace

// 99 stays "99", 100 becomes "99+".
QString badgeLabel(int count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QByteArray renderBadgeIcon(int count)
{
    constexpr int size = 32;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFF04438));
        painter.drawEllipse(QPointF(16, 16), 16, 16);
        const QString label = badgeLabel(count);
        // The font shrinks as the label grows: 5 gives 32 * 0.62 = 19.84, so 20 pixels, 42 gives
        // 17, and 99+ gives 13.
        const double factor = label.size() == 1 ? 0.62 : label.size() == 2 ? 0.52 : 0.4;
        QFont font;
        font.setPixelSize(qMax(1, qRound(size * factor)));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QFontMetricsF metrics(font);
        // Line height 1.0: the box is the font's size, centred in the square.
        const double width = metrics.horizontalAdvance(label);
        const double height = font.pixelSize();
        const QRectF box((size - width) / 2, (size - height) / 2, width, height);
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(box, Qt::AlignCenter, label);
    }
    // The channel gets RGBA bytes without premultiplied alpha. A row is 32 * 4 = 128 bytes,
    // already a multiple of four, so there is no row padding and the copy is exactly 4096 bytes.
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    return QByteArray(reinterpret_cast<const char *>(straight.constBits()), size * size * 4);
}

Desktop::Parts Desktop::systemParts()
{
    Parts parts;
    parts.window = [] { return makeQuickWindowManager(); };
    parts.tray = [] { return makeSystemTrayIcon(); };
    parts.exit = [] { QCoreApplication::quit(); };
    return parts;
}

Desktop::Desktop(Parts parts) : m_parts(std::move(parts))
{
    // The queue starts with a finished link, so the first operation need not wait.
    m_queue.resolve();
}

Desktop::~Desktop()
{
    *m_alive = false;
}

ChannelMessenger *Desktop::messenger() const
{
    return m_parts.messenger ? m_parts.messenger : ChannelMessenger::main();
}

void Desktop::prepare()
{
    if (m_enabled || !m_parts.window)
        return;
    m_window = m_parts.window();
    if (!m_window)
        return;
    m_window->ensureInitialized();
    m_window->setMinimumSize(kMinimumSize);
    m_window->setPreventClose(true);
    std::weak_ptr<bool> alive = m_alive;
    m_window->setCloseHandler([this, alive] {
        if (alive.lock())
            onWindowClose();
    });
    // Enabled before the tray is tried: without a tray the window still works, and closing it
    // quits.
    m_enabled = true;
    try {
        std::unique_ptr<TrayIcon> tray = m_parts.tray ? m_parts.tray() : nullptr;
        if (!tray)
            return;
        tray->setEventHandler([this, alive](TrayIcon::Event event) {
            if (alive.lock() && (event == TrayIcon::Event::Click || event == TrayIcon::Event::DoubleClick))
                showAndFocus();
        });
        m_tray = std::move(tray);
        setTrayIcon(QStringLiteral("assets/tray.ico"));
        m_tray->show();
    } catch (const std::exception &error) {
        m_tray.reset();
        qCWarning(lcDesktop).noquote() << QStringLiteral("Tray unavailable: ") + QString::fromUtf8(error.what());
    }
}

void Desktop::onWindowClose()
{
    if (!m_window)
        return;
    // Hidden without a tray icon, the window could never be brought back: closing it ends
    // the program instead.
    if (m_tray && m_tray->inTray())
        m_window->hide();
    else
        quit();
}

void Desktop::showAndFocus()
{
    if (!m_enabled || m_shareBar)
        return;
    if (m_window->isMinimized())
        m_window->restore();
    m_window->show();
    m_window->focus();
}

QCoro::Task<> Desktop::flash()
{
    if (!m_enabled)
        co_return;
    const WindowChannel channel(messenger());
    try {
        co_await channel.flash();
    } catch (const MissingPluginException &) {
    }
}

void Desktop::setFullScreen(bool on)
{
    if (m_enabled)
        m_window->setFullScreen(on);
}

void Desktop::quit()
{
    if (!m_enabled)
        return;
    if (m_tray)
        m_tray->hide();
    m_window->setPreventClose(false);
    m_window->destroy();
    if (m_parts.exit)
        m_parts.exit();
}

void Desktop::setTrayIcon(const QString &assetName)
{
    if (!m_tray)
        return;
    const QString path = assetPath(assetName, m_parts.assetRoot);
    // m_trayImage changes just when the icon was accepted, so a refused icon leaves the previous
    // name in place.
    if (!m_tray->setIcon(path))
        return;
    m_trayImage = assetName;
}

SharedResult<> Desktop::runQueued(Operation operation)
{
    // Each call takes the current tail, puts its own link in its place and hands that link to the
    // caller. With A running, B waits for A and C waits for B.
    const SharedResult<> previous = m_queue;
    SharedResult<> next;
    m_queue = next;
    auto running = chain(previous, std::move(operation), next);
    return next;
}

SharedResult<> Desktop::enterShareBar()
{
    return runQueued([this] { return doEnterShareBar(); });
}

SharedResult<> Desktop::exitShareBar()
{
    return runQueued([this] { return doExitShareBar(); });
}

SharedResult<> Desktop::resizeShareBar(QSize size)
{
    std::function<QCoro::Task<>()> resize = [this, size]() -> QCoro::Task<> {
        // Tested when the operation's turn comes, not when it is queued, so a resize queued behind
        // an exit does nothing.
        if (m_enabled && m_shareBar) {
            const QRect bounds = m_window->bounds();
            m_window->setBounds(QRect(bounds.topLeft(), size));
        }
        co_return;
    };
    return runQueued(std::move(resize));
}

QCoro::Task<> Desktop::doEnterShareBar()
{
    if (!m_enabled || m_shareBar)
        co_return;
    // Saved before anything is changed. Setting m_shareBar also marks the bar as active, so if a
    // later step throws, doExitShareBar() can still restore the window.
    m_shareBar = SavedWindow{m_window->bounds(), m_window->isMaximized(), m_window->isAlwaysOnTop()};
    // Full screen is not part of what is saved, so leaving the bar does not return to it.
    if (m_window->isFullScreen())
        m_window->setFullScreen(false);
    if (m_shareBar->maximized)
        m_window->unmaximize();
    m_window->setTitleBarHidden(true);
    m_window->setResizable(false);
    // The usual minimum of 360 by 500 would not allow a bar 60 pixels high.
    m_window->setMinimumSize(QSize(0, 0));
    m_window->setAlwaysOnTop(true);
    const WindowChannel channel(messenger());
    QRect work = kDefaultWorkArea;
    try {
        work = workAreaOf(co_await channel.workArea());
    } catch (const MissingPluginException &) {
    }
    // Centred across the work area: with left 0 and width 1920 the bar starts at (1920 - 520) / 2
    // = 700, and with the default width of 1280 at 380.
    m_window->setBounds(
        QRect(work.left() + (work.width() - kBarWidth) / 2, work.top() + kBarTop, kBarWidth, kBarHeight));
    try {
        co_await channel.excludeFromCapture(true);
    } catch (const MissingPluginException &) {
    }
    if (m_window->isMinimized())
        m_window->restore();
    m_window->show();
}

QCoro::Task<> Desktop::doExitShareBar()
{
    if (!m_enabled || !m_shareBar)
        co_return;
    const SavedWindow saved = *m_shareBar;
    // Cleared before the restoring steps, so even if one of them fails the bar counts as ended and
    // can be entered again.
    m_shareBar.reset();
    // Each step catches its own failure, so one that throws does not keep the rest from running.
    const auto step = [](const std::function<void()> &run) {
        try {
            run();
        } catch (...) {
            qCWarning(lcDesktop).noquote() << QStringLiteral("Share bar: ") + errorText(std::current_exception());
        }
    };
    try {
        const WindowChannel channel(messenger());
        co_await channel.excludeFromCapture(false);
    } catch (const MissingPluginException &) {
    } catch (...) {
        qCWarning(lcDesktop).noquote() << QStringLiteral("Share bar: ") + errorText(std::current_exception());
    }
    // Bounds, maximized state and always-on-top come from the saved copy; the other settings go
    // back to fixed values.
    step([&] { m_window->setAlwaysOnTop(saved.alwaysOnTop); });
    step([&] { m_window->setResizable(true); });
    step([&] { m_window->setMinimumSize(kMinimumSize); });
    step([&] { m_window->setTitleBarHidden(false); });
    step([&] { m_window->setBounds(saved.bounds); });
    if (saved.maximized)
        step([&] { m_window->maximize(); });
    step([&] { m_window->focus(); });
}

QCoro::Task<> Desktop::setBadge(int count)
{
    if (!m_enabled || count == m_badgeCount)
        co_return;
    // Stored before the wait, so a second call with the same count in the meantime returns at
    // once.
    m_badgeCount = count;
    const WindowChannel channel(messenger());
    try {
        // The picture shows at most 99+, while the text carries the exact number; zero or less
        // clears the badge.
        if (count > 0)
            co_await channel.setBadge(renderBadgeIcon(count), 32, QString::number(count));
        else
            co_await channel.clearBadge();
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &error) {
        qCWarning(lcDesktop).noquote() << QStringLiteral("Taskbar badge: ") + error.toString();
    }
}

void Desktop::setTrayMenu(const QString &open, const QString &quit, const QString &tooltip)
{
    // The three texts form one key, so a repeated call in the same language does not set the menu
    // again.
    const QString key = tooltip + QLatin1Char('|') + open + QLatin1Char('|') + quit;
    if (!m_tray || key == m_trayMenuKey)
        return;
    m_trayMenuKey = key;
    m_tray->setToolTip(tooltip);
    std::weak_ptr<bool> alive = m_alive;
    m_tray->setMenu(
        open, quit,
        [this, alive] {
            if (alive.lock())
                showAndFocus();
        },
        [this, alive] {
            if (alive.lock())
                this->quit();
        });
}

void Desktop::setTrayUnread(bool unread)
{
    // An unchanged state returns here, so the icon is not loaded again each time the unread data
    // changes.
    if (!m_tray || unread == m_trayUnread)
        return;
    m_trayUnread = unread;
    qCInfo(lcDesktop).noquote() << (unread ? QStringLiteral("Tray shows unread") : QStringLiteral("Tray shows read"));
    setTrayIcon(unread ? QStringLiteral("assets/tray_unread.ico") : QStringLiteral("assets/tray.ico"));
}

const Provider<std::shared_ptr<Desktop>> desktopProvider{
    "desktopProvider", [](Ref &) { return std::make_shared<Desktop>(Desktop::Parts{}); }};

} // namespace velmora
