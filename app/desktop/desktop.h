#pragma once

#include "core/async/shared_result.h"
#include "core/state/providers.h"
#include "platform/app_assets.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ChannelMessenger;
class TrayIcon;
class WindowManager;

// The badge picture: 32 x 32 straight RGBA bytes, rows from the top; a red disc with the
// count in white, "99+" from 100 on.
QByteArray renderBadgeIcon(int count);
// The badge's label for a count.
QString badgeLabel(int count);

// The app's handle on its main window and its tray icon: close hides, the tray brings the
// window back, the taskbar badge and flashing, and the screen-share bar. Every operation does
// nothing until prepare() has run.
class Desktop {
public:
    using Operation = std::function<QCoro::Task<>()>;
    struct Parts {
        std::function<std::unique_ptr<WindowManager>()> window;
        std::function<std::unique_ptr<TrayIcon>()> tray;
        // Null: the runner's messenger of the moment.
        ChannelMessenger *messenger = nullptr;
        QString assetRoot = appAssetRoot();
        // Ends the process after the window is gone.
        std::function<void()> exit;
    };
    // The app's Qt Quick window and the system tray.
    static Parts systemParts();

    explicit Desktop(Parts parts = systemParts());
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Minimum size, close hides, then the tray icon; a tray that cannot be made leaves the
    // desktop enabled without one.
    void prepare();
    bool isEnabled() const { return m_enabled; }
    bool hasTray() const { return bool(m_tray); }

    void onWindowClose();
    void showAndFocus();
    QCoro::Task<> flash();
    void setFullScreen(bool on);
    void quit();
    void setTrayIcon(const QString &assetName);
    // Runs `operation` after every one queued before it; a failure is printed and the queue
    // goes on. Answers the queue's new tail.
    SharedResult<> runQueued(Operation operation);
    SharedResult<> enterShareBar();
    SharedResult<> exitShareBar();
    SharedResult<> resizeShareBar(QSize size);
    bool isShareBar() const { return m_shareBar.has_value(); }

    QCoro::Task<> setBadge(int count);
    void setTrayMenu(const QString &open, const QString &quit, const QString &tooltip);
    void setTrayUnread(bool unread);

    int badgeCount() const { return m_badgeCount; }
    bool trayUnread() const { return m_trayUnread; }
    const QString &trayMenuKey() const { return m_trayMenuKey; }
    const QString &trayImage() const { return m_trayImage; }

private:
    struct SavedWindow {
        QRect bounds;
        bool maximized = false;
        bool alwaysOnTop = false;
    };

    QCoro::Task<> doEnterShareBar();
    QCoro::Task<> doExitShareBar();
    ChannelMessenger *messenger() const;

    Parts m_parts;
    std::unique_ptr<WindowManager> m_window;
    bool m_enabled = false;
    std::unique_ptr<TrayIcon> m_tray;
    QString m_trayImage;
    bool m_trayUnread = false;
    QString m_trayMenuKey;
    int m_badgeCount = 0;
    std::optional<SavedWindow> m_shareBar;
    SharedResult<> m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The process's desktop, supplied by start-up; a fresh, inert one when nothing was supplied.
extern const Provider<std::shared_ptr<Desktop>> desktopProvider;

} // namespace velmora
