#pragma once

// The app's side of the runner's screenshot methods on "velmora/window": the copy of the
// whole virtual screen, the overlay the app's view moves into while the editor is open, and
// the runner's two notices (the system-wide hot key, the overlay's close request).

#include "platform/method_channel.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

// One copy of the virtual screen in physical pixels: blue, green, red, alpha per pixel, rows
// from the top. `windows` are the visible top-level windows, topmost first, relative to the
// screen's top-left corner, clipped to it and never empty.
struct ScreenShot {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QByteArray pixels;
    QList<QRectF> windows;
    std::optional<QPointF> cursor;
};

// The finished picture of the editor: PNG and straight RGBA (rows from the top) of one
// picture, and whether the user asked to save it rather than copy it.
struct ShotResult {
    QByteArray png;
    QByteArray rgba;
    int width = 0;
    int height = 0;
    bool save = false;
};

// The capture map as the runner answers it; none when it is missing, incomplete or
// inconsistent (a side of 0 or less, fewer pixel bytes than width x height x 4).
std::optional<ScreenShot> screenShotFromMap(const QVariant &answer);

class ScreenCapture : public QObject {
    Q_OBJECT
public:
    // Every call goes to the messenger's runner; none (or a no-op) when no runner answers,
    // and a platform error is printed ("Screenshot: ") and answers none.
    static QCoro::Task<std::optional<ScreenShot>> captureScreen(ChannelMessenger *messenger = ChannelMessenger::main());
    static QCoro::Task<> enterCapture(ScreenShot shot, ChannelMessenger *messenger = ChannelMessenger::main());
    static QCoro::Task<> presentCapture(ChannelMessenger *messenger = ChannelMessenger::main());
    // A missing runner is ignored and a platform error printed ("Screenshot cleanup: ").
    static QCoro::Task<> exitCapture(ChannelMessenger *messenger = ChannelMessenger::main());

    // The notices. The first read installs the app's handler of the channel on that
    // messenger; later reads (and onCancel) never replace it.
    static ScreenCapture *onHotkey(ChannelMessenger *messenger = ChannelMessenger::main());
    static ScreenCapture *onCancel();

Q_SIGNALS:
    void hotkey();
    void cancelled();

private:
    ScreenCapture() = default;
    static ScreenCapture &instance();
};

// The conversation opened last takes finished screenshots ("Done" while the window is on
// screen); empty while no conversation is open. A page empties it only while it holds its own.
struct ScreenshotTarget {
    QPointer<QObject> owner;
    std::function<void(const QByteArray &png)> take;
};
ScreenshotTarget &screenshotTarget();

} // namespace velmora

Q_DECLARE_METATYPE(velmora::ShotResult)
