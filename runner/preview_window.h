#pragma once

// The media preview window of the runner: one top-level window at a time, with its own UI
// engine started at the app's mediaPreviewMain and its own "velmora/window" channel. The two
// engines share nothing but the request maps passed on here.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QQmlEngine;


namespace velmora {
class MethodChannel;
struct MethodCall;
} // namespace velmora

namespace velmora::runner {

// What the runner keeps of the requests: the newest one not yet delivered, and whether the
// preview engine has said "ready".
class PreviewRequests {
public:
    // A new request: delivered at once when the engine is ready, else kept (replacing an older
    // undelivered one) until it is.
    std::optional<QVariantMap> request(QVariantMap selection);
    // The engine is ready: the kept request, if any, is delivered now.
    std::optional<QVariantMap> ready();
    // The window closed: nothing kept, not ready, so the next request starts over.
    void closed();
    bool isReady() const { return m_ready; }
    const std::optional<QVariantMap> &pending() const { return m_pending; }

private:
    std::optional<QVariantMap> m_pending;
    bool m_ready = false;
};

// Places the window: 800 x 600 logical pixels beside `main` inside `workArea` (logical).
QRect previewGeometry(const QRect &main, const QRect &workArea);

class PreviewWindow : public QObject {
    Q_OBJECT
public:
    explicit PreviewWindow(std::function<QQuickWindow *()> mainWindow, QObject *parent = nullptr);
    ~PreviewWindow() override;

    // Opens the window (or reuses it: new title, restored when minimised, to the front) and
    // hands it the request; false when the window could not be made.
    bool open(const QVariantMap &selection);
    // Closes the window and releases its engine and channel.
    void close();

    QQuickWindow *window() const { return m_window; }
    bool isReady() const { return m_requests.isReady(); }

signals:
    void closedWindow();

private:
    bool create();
    void deliver(const std::optional<QVariantMap> &selection);
    QCoro::Task<QVariant> handle(MethodCall call);

    std::function<QQuickWindow *()> m_mainWindow;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<MethodChannel> m_channel;
    PreviewRequests m_requests;
};

} // namespace velmora::runner
