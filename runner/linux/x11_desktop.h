#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QRect>
#include <QtGlobal>

namespace velmora::runner {

// Whether the app runs on an X11 display (the xcb platform); everything below is inert
// otherwise (Wayland has no global grabs or window lists, offscreen no desktop at all).
bool onX11();

// The visible top-level windows of the display, topmost first, in root (physical)
// coordinates, with their frames. Left out: hidden, minimised and unmapped windows, the
// desktop, docks, tool palettes, menus, tooltips and notifications, and `excluded`.
QList<QRect> x11VisibleWindows(const QList<quint32> &excluded);

// The window that has the keyboard (0 when unknown), and giving it back later.
quint32 x11ActiveWindow();
void x11ActivateWindow(quint32 window);

// The key that types `keysym` on this keyboard; 0 when none does.
quint8 x11KeycodeOf(quint32 keysym);

// The system-wide screenshot key Alt+A, grabbed on the root window. A key held down
// reports one press, not a stream.
class X11HotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11HotKey(QObject *parent = nullptr);
    ~X11HotKey() override;

    // False when another program holds the key, or there is no X11 display.
    bool grab();
    void release();
    bool isGrabbed() const { return m_grabbed; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void pressed();

private:
    bool m_grabbed = false;
    quint8 m_keycode = 0;
    bool m_down = false;
    quint32 m_releaseTime = 0;
};

} // namespace velmora::runner
