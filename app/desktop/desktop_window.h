#pragma once

// What the desktop needs of the main window and of the tray icon. The app's Qt Quick window
// and QSystemTrayIcon serve them; tests give recorders.

#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QWindow;

namespace velmora {

class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual void ensureInitialized() = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // While preventing, the close button only calls the close handler.
    virtual void setPreventClose(bool prevent) = 0;
    virtual void setCloseHandler(std::function<void()> handler) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual void setResizable(bool on) = 0;
    // Hidden: no title bar and no window buttons.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual QRect bounds() const = 0;
    virtual void setBounds(QRect bounds) = 0;
};

class TrayIcon {
public:
    enum class Event { Click, DoubleClick, Other };
    virtual ~TrayIcon() = default;

    // False when the picture cannot be loaded (the previous one stays).
    virtual bool setIcon(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // The context menu: open, a separator, quit; false when it could not be made.
    virtual bool setMenu(const QString &open, const QString &quit, std::function<void()> onOpen,
                         std::function<void()> onQuit) = 0;
    virtual void setEventHandler(std::function<void(Event)> handler) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Shown in a notification area: a host exists and the icon is visible in it.
    virtual bool inTray() const = 0;
};

// The app's main window (found by its object name "mainWindow" when none is given).
std::unique_ptr<WindowManager> makeQuickWindowManager(QWindow *window = nullptr);
// A QSystemTrayIcon; throws when the program cannot have one (no QApplication).
std::unique_ptr<TrayIcon> makeSystemTrayIcon();

} // namespace velmora
