/*
 * Drives a QWindow and a QSystemTrayIcon for the WindowManager and TrayIcon interfaces. Close
 * events pass through an event filter that can swallow them and call a handler instead, once
 * ensureInitialized() has installed it. The window wrapper remembers the wanted minimum size and
 * the resizable state itself, because pinning the window overwrites its own limits. Tray clicks
 * and menu choices leave through stored callbacks. Of the two factories at the end, one answers
 * null on failure and the other throws.
 */
#include "desktop/desktop_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

// Qt's largest window size (QWINDOWSIZE_MAX, a private constant).
constexpr int kNoMaximum = (1 << 24) - 1;

// Catches the close request while closing is prevented and hands it to the handler.
class CloseFilter : public QObject {
public:
    bool prevent = false;
    std::function<void()> handler;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // With prevention on, the event stops here even when no handler is set: the window stays
        // open and nobody is told.
        if (event->type() == QEvent::Close && prevent) {
            event->ignore();
            if (handler)
                handler();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class QuickWindowManager final : public WindowManager {
public:
    explicit QuickWindowManager(QWindow *window) : m_window(window) {}
    ~QuickWindowManager() override
    {
        if (m_window)
            m_window->removeEventFilter(&m_filter);
    }

    void ensureInitialized() override
    {
        if (m_window && !m_installed) {
            // Until the filter is installed, close requests go straight to the window whatever
            // setPreventClose() was given.
            m_window->installEventFilter(&m_filter);
            m_installed = true;
        }
    }
    void setMinimumSize(QSize size) override
    {
        // Kept apart from the window's own minimum, which setResizable(false) replaces;
        // setResizable(true) puts this one back.
        m_minimum = size;
        if (m_window)
            m_window->setMinimumSize(size);
    }
    void setPreventClose(bool prevent) override
    {
        m_filter.prevent = prevent;
        // A hidden window with its tray icon is still the running program.
        QGuiApplication::setQuitOnLastWindowClosed(!prevent);
    }
    void setCloseHandler(std::function<void()> handler) override { m_filter.handler = std::move(handler); }
    void show() override
    {
        if (m_window)
            m_window->show();
    }
    void focus() override
    {
        if (m_window) {
            m_window->raise();
            m_window->requestActivate();
        }
    }
    void hide() override
    {
        if (m_window)
            m_window->hide();
    }
    void destroy() override
    {
        // This sends an ordinary close event through the filter, so prevention has to be switched
        // off first or the window stays.
        if (m_window)
            m_window->close();
    }
    bool isMinimized() const override { return m_window && (m_window->windowStates() & Qt::WindowMinimized); }
    void restore() override
    {
        // Only the minimized bit is cleared, so a window that was maximized before being minimized
        // comes back maximized.
        if (m_window)
            m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    }
    bool isMaximized() const override { return m_window && (m_window->windowStates() & Qt::WindowMaximized); }
    void maximize() override
    {
        if (m_window)
            m_window->showMaximized();
    }
    void unmaximize() override
    {
        if (m_window)
            m_window->showNormal();
    }
    bool isFullScreen() const override { return m_window && (m_window->windowStates() & Qt::WindowFullScreen); }
    void setFullScreen(bool on) override
    {
        if (m_window)
            on ? m_window->showFullScreen() : m_window->showNormal();
    }
    bool isAlwaysOnTop() const override { return m_window && (m_window->flags() & Qt::WindowStaysOnTopHint); }
    void setAlwaysOnTop(bool on) override { setFlag(Qt::WindowStaysOnTopHint, on); }
    void setResizable(bool on) override
    {
        if (!m_window)
            return;
        if (on) {
            // The maximum is lifted before the minimum is restored; the other way round, a window
            // pinned at 400 x 80 with a stored minimum of 800 x 600 would briefly have a minimum
            // above its maximum.
            m_window->setMaximumSize(QSize(kNoMaximum, kNoMaximum));
            m_window->setMinimumSize(m_minimum);
        } else {
            // Equal minimum and maximum sizes are what make the window fixed, at whatever size it
            // has now.
            m_window->setMinimumSize(m_window->size());
            m_window->setMaximumSize(m_window->size());
        }
        m_resizable = on;
    }
    void setTitleBarHidden(bool hidden) override { setFlag(Qt::FramelessWindowHint, hidden); }
    QRect bounds() const override { return m_window ? m_window->geometry() : QRect(); }
    void setBounds(QRect bounds) override
    {
        if (!m_window)
            return;
        // The old pinned size must be lifted before the geometry changes and the new one pinned
        // after it. A window fixed at 400 x 80 and given 500 x 90 ends with both limits at 500 x
        // 90.
        if (!m_resizable) {
            // A fixed-size window keeps the size it is given.
            m_window->setMinimumSize(QSize(0, 0));
            m_window->setMaximumSize(QSize(kNoMaximum, kNoMaximum));
        }
        m_window->setGeometry(bounds);
        if (!m_resizable) {
            m_window->setMinimumSize(bounds.size());
            m_window->setMaximumSize(bounds.size());
        }
    }

private:
    void setFlag(Qt::WindowType flag, bool on)
    {
        // A flag that already has the wanted value is left alone, which avoids a needless change
        // to the native window.
        if (!m_window || bool(m_window->flags() & flag) == on)
            return;
        // Read before the flag changes, so that a window hidden on purpose is not shown
        // afterwards.
        const bool visible = m_window->isVisible();
        m_window->setFlag(flag, on);
        // Changing the frame re-creates the native window hidden on some desktops.
        if (visible && !m_window->isVisible())
            m_window->show();
    }

    // Turns null when the window is destroyed elsewhere, so each method that touches the window
    // tests it first.
    QPointer<QWindow> m_window;
    CloseFilter m_filter;
    QSize m_minimum;
    bool m_installed = false;
    bool m_resizable = true;
};

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon()
    {
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, &m_icon,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (!m_handler)
                                 return;
                             // A context-menu request or a middle click arrives as Other.
                             m_handler(reason == QSystemTrayIcon::Trigger       ? Event::Click
                                       : reason == QSystemTrayIcon::DoubleClick ? Event::DoubleClick
                                                                                : Event::Other);
                         });
    }
    ~SystemTrayIcon() override
    {
        // The icon does not own its menu, so the menu is detached first and then deleted here.
        m_icon.setContextMenu(nullptr);
        delete m_menu;
    }

    bool setIcon(const QString &path) override
    {
        // One pass over the file: each size it holds becomes a size of the icon.
        QImageReader reader(path);
        QIcon icon;
        // A reported count of 0 becomes 1, so one read is still tried. The first picture needs no
        // jump; a later one that cannot be reached or read ends the loop but keeps the sizes
        // already collected.
        const int count = std::max(1, reader.imageCount());
        for (int index = 0; index < count; ++index) {
            if (index > 0 && !reader.jumpToImage(index))
                break;
            const QImage image = reader.read();
            if (image.isNull())
                break;
            icon.addPixmap(QPixmap::fromImage(image));
        }
        if (icon.isNull())
            return false;
        m_icon.setIcon(icon);
        return true;
    }
    void setToolTip(const QString &text) override { m_icon.setToolTip(text); }
    bool setMenu(const QString &open, const QString &quit, std::function<void()> onOpen,
                 std::function<void()> onQuit) override
    {
        auto *menu = new QMenu;
        // The menu is the connection's context, so deleting the menu drops the connection and its
        // copy of the callback. Both callbacks must be set, since calling an empty std::function
        // throws.
        QObject::connect(menu->addAction(open), &QAction::triggered, menu, [onOpen] { onOpen(); });
        menu->addSeparator();
        QObject::connect(menu->addAction(quit), &QAction::triggered, menu, [onQuit] { onQuit(); });
        // The new menu is attached before the old one is deleted, so the icon never points at a
        // deleted menu.
        m_icon.setContextMenu(menu);
        delete m_menu;
        m_menu = menu;
        return true;
    }
    void setEventHandler(std::function<void(Event)> handler) override { m_handler = std::move(handler); }
    void show() override { m_icon.show(); }
    void hide() override { m_icon.hide(); }
    bool inTray() const override { return QSystemTrayIcon::isSystemTrayAvailable() && m_icon.isVisible(); }

private:
    QSystemTrayIcon m_icon;
    QMenu *m_menu = nullptr;
    std::function<void(Event)> m_handler;
};

QWindow *findMainWindow()
{
    // The first match wins; null means no top-level window of that name exists at the moment, so
    // the window must be created before this is called.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1StringView("mainWindow"))
            return window;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<WindowManager> makeQuickWindowManager(QWindow *window)
{
    if (!window)
        window = findMainWindow();
    if (!window)
        return nullptr;
    return std::make_unique<QuickWindowManager>(window);
}

std::unique_ptr<TrayIcon> makeSystemTrayIcon()
{
    // QMenu is a widget and needs a QApplication; a plain QGuiApplication, or no application
    // object, fails this cast.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("the program runs without widgets");
    return std::make_unique<SystemTrayIcon>();
}

} // namespace velmora
