#pragma once

// Recorders for what the desktop code drives: the window, the tray icon, audio players, the
// notification client and the runner's end of the window channel.

#include "desktop/desktop_window.h"
#include "platform/alerts.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "state/audio_player.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace velmora::test {

struct WindowLog {
    QStringList calls;
    QRect bounds{10, 10, 1280, 720};
    QList<QRect> boundsSet; // every setBounds, in order
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool fullScreen = false;
    bool alwaysOnTop = false;
    bool resizable = true;
    bool titleBarHidden = false;
    bool preventClose = false;
    QSize minimum;
    std::function<void()> onClose;

    // The window's close button.
    void clickClose()
    {
        calls << QStringLiteral("close-request");
        if (preventClose && onClose)
            onClose();
        else
            visible = false;
    }
};

class FakeWindow final : public WindowManager {
public:
    explicit FakeWindow(std::shared_ptr<WindowLog> log) : m_log(std::move(log)) {}
    void ensureInitialized() override { note("init"); }
    void setMinimumSize(QSize size) override
    {
        m_log->minimum = size;
        note(QStringLiteral("minimum %1x%2").arg(size.width()).arg(size.height()));
    }
    void setPreventClose(bool prevent) override { m_log->preventClose = prevent; }
    void setCloseHandler(std::function<void()> handler) override { m_log->onClose = std::move(handler); }
    void show() override
    {
        m_log->visible = true;
        note("show");
    }
    void focus() override { note("focus"); }
    void hide() override
    {
        m_log->visible = false;
        note("hide");
    }
    void destroy() override
    {
        m_log->visible = false;
        note("destroy");
    }
    bool isMinimized() const override { return m_log->minimized; }
    void restore() override
    {
        m_log->minimized = false;
        note("restore");
    }
    bool isMaximized() const override { return m_log->maximized; }
    void maximize() override
    {
        m_log->maximized = true;
        note("maximize");
    }
    void unmaximize() override
    {
        m_log->maximized = false;
        note("unmaximize");
    }
    bool isFullScreen() const override { return m_log->fullScreen; }
    void setFullScreen(bool on) override
    {
        m_log->fullScreen = on;
        note(on ? "fullscreen" : "windowed");
    }
    bool isAlwaysOnTop() const override { return m_log->alwaysOnTop; }
    void setAlwaysOnTop(bool on) override { m_log->alwaysOnTop = on; }
    void setResizable(bool on) override { m_log->resizable = on; }
    void setTitleBarHidden(bool hidden) override { m_log->titleBarHidden = hidden; }
    QRect bounds() const override { return m_log->bounds; }
    void setBounds(QRect bounds) override
    {
        m_log->bounds = bounds;
        m_log->boundsSet << bounds;
    }

private:
    void note(const QString &call) { m_log->calls << call; }
    void note(const char *call) { m_log->calls << QString::fromLatin1(call); }
    std::shared_ptr<WindowLog> m_log;
};

struct TrayLog {
    QStringList icons; // every picture set, by file name
    QString toolTip;
    int menus = 0;
    QString open;
    QString quit;
    std::function<void()> onOpen;
    std::function<void()> onQuit;
    std::function<void(TrayIcon::Event)> onEvent;
    bool visible = false;
    bool host = true; // a notification area exists
};

class FakeTray final : public TrayIcon {
public:
    explicit FakeTray(std::shared_ptr<TrayLog> log) : m_log(std::move(log)) {}
    bool setIcon(const QString &path) override
    {
        if (!QFile::exists(path))
            return false;
        m_log->icons << QFileInfo(path).fileName();
        return true;
    }
    void setToolTip(const QString &text) override { m_log->toolTip = text; }
    bool setMenu(const QString &open, const QString &quit, std::function<void()> onOpen,
                 std::function<void()> onQuit) override
    {
        ++m_log->menus;
        m_log->open = open;
        m_log->quit = quit;
        m_log->onOpen = std::move(onOpen);
        m_log->onQuit = std::move(onQuit);
        return true;
    }
    void setEventHandler(std::function<void(Event)> handler) override { m_log->onEvent = std::move(handler); }
    void show() override { m_log->visible = true; }
    void hide() override { m_log->visible = false; }
    bool inTray() const override { return m_log->host && m_log->visible; }

private:
    std::shared_ptr<TrayLog> m_log;
};

struct PlayerLog {
    QStringList played; // file names, in order
    int stops = 0;
    double volume = 1;
    double rate = 1;
    StreamController<bool> completions;
    bool fail = false;
};

class FakePlayer final : public AudioPlayer {
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    QCoro::Task<> play(QString file) override
    {
        if (m_log->fail)
            throw std::runtime_error("no audio device");
        m_log->played << QFileInfo(file).fileName();
        co_return;
    }
    void stop() override { ++m_log->stops; }
    void setVolume(double volume) override { m_log->volume = volume; }
    void setRate(double rate) override { m_log->rate = rate; }
    Stream<bool> completions() const override { return m_log->completions.stream(); }

private:
    std::shared_ptr<PlayerLog> m_log;
};

struct NotificationLog {
    QList<NotificationClient::Shown> shown;
    QList<int> cancelled;
    int cancelledAll = 0;
    bool accept = true;
    std::function<void(const QString &)> click;
};

class FakeNotifications final : public NotificationClient {
public:
    explicit FakeNotifications(std::shared_ptr<NotificationLog> log) : m_log(std::move(log)) {}
    QCoro::Task<bool> initialize(QString, QString) override { co_return m_log->accept; }
    QCoro::Task<> show(Shown notification) override
    {
        m_log->shown << notification;
        co_return;
    }
    QCoro::Task<> cancel(int id) override
    {
        m_log->cancelled << id;
        co_return;
    }
    QCoro::Task<> cancelAll() override
    {
        ++m_log->cancelledAll;
        co_return;
    }
    std::optional<QString> launchPayload() override { return std::nullopt; }
    void setClickHandler(std::function<void(const QString &)> handler) override { m_log->click = std::move(handler); }

private:
    std::shared_ptr<NotificationLog> m_log;
};

// The runner's end of "velmora/window": records every call; `answers` gives replies by method.
class WindowRecorder {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };

    WindowRecorder()
        : m_end(WindowChannel::channelName(), &messenger, ChannelSide::Runner)
    {
        m_end.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.append({call.method, call.arguments});
            if (answers.contains(call.method))
                co_return answers.value(call.method)(call.arguments);
            throw MissingPluginException(WindowChannel::channelName(), call.method);
        });
    }
    QStringList methods() const
    {
        QStringList names;
        for (const Call &c : calls)
            names << c.method;
        return names;
    }

    ChannelMessenger messenger;
    QList<Call> calls;
    QHash<QString, std::function<QVariant(const QVariant &)>> answers;

private:
    MethodChannel m_end;
};

} // namespace velmora::test
