#pragma once

// One screenshot from start to end: the runner copies the desktop, the app's view moves into
// the runner's overlay, the editor page picks and marks a region, and the result goes to the
// clipboard and the open conversation ("Done") or into a file ("Save"). Started by the
// runner's hot key, Alt+A inside the app, and the conversation's scissors; one at a time.

#include "core/state/providers.h"
#include "platform/screen_capture.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QKeyEvent;

namespace velmora {

class ChannelMessenger;

// What the editor page is given and what it hands back: the capture, the windows and the
// mouse position in image pixels, and the result once "Done" or "Save" was chosen.
class ScreenshotSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screenshot flow")
public:
    ScreenshotSession(QImage image, QList<QRectF> windows, std::optional<QPointF> cursor,
                      QObject *parent = nullptr);

    const QImage &image() const { return m_image; }
    const QList<QRectF> &windows() const { return m_windows; }
    const std::optional<QPointF> &cursor() const { return m_cursor; }

    const std::optional<ShotResult> &result() const { return m_result; }
    void setResult(ShotResult result) { m_result = std::move(result); }
    // Lets go of the picture once the flow has ended.
    void release();

    // The editor is to close without a result (the overlay was closed, or the flow failed).
    void requestClose() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void closeRequested();

private:
    QImage m_image;
    QList<QRectF> m_windows;
    std::optional<QPointF> m_cursor;
    std::optional<ShotResult> m_result;
};

// Alt+A pressed: A with Alt, and without Control, Shift or the Windows key; repeats are not presses.
bool isScreenshotKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

// "Screenshot_" + yyyyMMdd + "_" + HHmmss + ".png" of the local time.
QString screenshotFileName(const QDateTime &localTime);

class Screenshots : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether the main window is on screen (visible and not minimised).
        std::function<bool()> shown;
        // Runs the callback once the editor has been drawn. By default the next turn of the
        // event loop: the hidden overlay draws nothing before the runner shows it, and the
        // runner reveals it with its first frame.
        std::function<void(std::function<void()>)> afterNextFrame;
        // Null: the runner's messenger of the moment.
        ChannelMessenger *messenger = nullptr;
        std::function<QDateTime()> now;
    };

    explicit Screenshots(ProviderContainer &container);
    Screenshots(ProviderContainer &container, Hooks hooks);
    ~Screenshots() override;

    // The app root fills in what only it knows (its window).
    void setShown(std::function<bool()> shown);
    void setAfterNextFrame(std::function<void(std::function<void()>)> afterNextFrame);

    // One whole capture; it handles its own failures. Nothing while another runs.
    QCoro::Task<> capture();
    bool busy() const { return m_busy; }
    // The editor of the capture under way, while it is open.
    ScreenshotSession *route() const { return m_route; }
    void dispose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChannelMessenger *messenger() const;
    void closeEditor();
    void toast(const char *zh, const char *en);
    QCoro::Task<> nextFrame();
    QCoro::Task<> handle(ShotResult result, bool shown);

    ProviderContainer &m_container;
    Hooks m_hooks;
    QMetaObject::Connection m_hotkey;
    QMetaObject::Connection m_cancel;
    QPointer<ScreenshotSession> m_route;
    bool m_busy = false;
    bool m_filtering = false;
};

extern const Provider<std::shared_ptr<Screenshots>> screenshotsProvider;

} // namespace velmora
