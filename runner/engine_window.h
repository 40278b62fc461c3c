#pragma once

#include "main_window.h"
#include "window_channel_handler.h"

#include <QByteArray>
#include <QObject>
#include <memory>

namespace velmora {
class ChannelMessenger;
class MethodChannel;
} // namespace velmora

namespace velmora::runner {

class BrowserLoginHandler;
class CaptureOverlay;
class PreviewWindow;
class X11HotKey;

// The main window of the process: the main engine running the app, the runner's two
// channels on its messenger, the screenshot key and overlay, and what reaches the first
// instance from later starts (forwarded links and activation).
class EngineWindow : public QObject, public WindowHost {
    Q_OBJECT
public:
    explicit EngineWindow(DesktopOpeners openers = DesktopOpeners::system(), QObject *parent = nullptr);
    ~EngineWindow() override;

    // Loads the app's root view into the main window (placed, not yet shown), opens the
    // channels and takes the screenshot key; false when the view failed to load.
    bool create();

    QQmlApplicationEngine *engine() const { return m_main.engine.get(); }
    QQuickWindow *mainWindow() const override { return m_main.window; }
    ChannelMessenger *messenger() const;
    const WindowChannelHandler *windowChannelHandler() const { return m_windowHandler.get(); }
    CaptureOverlay *captureOverlay() const { return m_overlay.get(); }

    // A link forwarded by a later start: kept as the pending link when it is a sign-in link
    // (1 to 512 bytes, no NUL), and the app is told with "available".
    bool acceptForwardedLink(const QByteArray &data);
    // A later start asks for the window: the overlay comes to the front during a
    // screenshot, else the main window is shown (restored when minimised) and activated.
    void activate();

    bool hotKeyRegistered() const override;
    bool enterCapture(const QRect &native) override;
    void presentCapture() override;
    void exitCapture() override;
    bool openMediaPreview(const QVariantMap &selection) override;
    void closeMediaPreview() override;
    PreviewWindow *previewWindow() const { return m_preview.get(); }

private:
    DesktopOpeners m_openers;
    MainWindow m_main;
    std::unique_ptr<WindowChannelHandler> m_windowHandler;
    std::unique_ptr<BrowserLoginHandler> m_loginHandler;
    std::unique_ptr<MethodChannel> m_windowChannel;
    std::unique_ptr<MethodChannel> m_loginChannel;
    std::unique_ptr<MethodChannel> m_backgroundChannel;
    std::unique_ptr<X11HotKey> m_hotKey;
    std::unique_ptr<CaptureOverlay> m_overlay;
    std::unique_ptr<PreviewWindow> m_preview;
};

} // namespace velmora::runner
