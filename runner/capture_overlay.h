#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace velmora::runner {

class OverlayWindow;

// The covering window of a screenshot: a frameless top-most tool window over a rectangle
// of the desktop, into which the main window's content moves for the screenshot editor,
// and out of which it moves back. A close request on it (Alt+F4) only runs `onClose`.
class CaptureOverlay : public QObject {
    Q_OBJECT
public:
    CaptureOverlay(QQuickWindow *owner, std::function<void()> onClose, QObject *parent = nullptr);
    ~CaptureOverlay() override;

    // Creates the window, hidden, over `native` (physical pixels) and moves the content in;
    // false when it exists already, the owner is gone or the rectangle is empty.
    bool create(const QRect &native);
    // Shows it in front with the keyboard, revealed once it has drawn a frame.
    void present();
    // Back in front, when it is shown (the main window was activated meanwhile).
    void bringToFront();
    // Hides it, gives the content back to the owner and the keyboard to the window that had
    // it before the screenshot.
    void destroy();

    QQuickWindow *window() const;

private:
    QPointer<QQuickWindow> m_owner;
    std::function<void()> m_onClose;
    std::unique_ptr<OverlayWindow> m_window;
    QList<QPointer<QQuickItem>> m_items;
    QRect m_rect;
    quint32 m_previousNative = 0;
    QPointer<QWindow> m_previous;
};

} // namespace velmora::runner
