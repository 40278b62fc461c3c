#pragma once

#include "platform/method_channel.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace velmora {

// The app's end of the runner's window channel "velmora/window": one operation per method
// with the method's argument map. Replies that are maps or lists come back as received for
// the caller to read; boolean replies count as true only when they are exactly true.
// Every operation fails with MissingPluginException when no runner answers and with
// PlatformException for an error reply, so each caller keeps its own fallback.
//
// The runner calls back on the same channel: "screenshotHotkey" and "screenshotCancelled"
// on the main engine, "show" on the preview engine; install a handler with channel().
class WindowChannel {
public:
    static QString channelName();

    explicit WindowChannel(ChannelMessenger *messenger = ChannelMessenger::main());

    MethodChannel &channel() { return m_channel; }

    // The preview window with a media selection (a map with at least a text "name").
    QCoro::Task<> openMediaPreview(QVariantMap selection) const;
    QCoro::Task<> closeMediaPreview() const;

    QCoro::Task<> flash() const;
    QCoro::Task<bool> isForeground() const;
    // [left, top, width, height] in logical pixels, or whatever the runner answered.
    QCoro::Task<QVariant> workArea() const;
    QCoro::Task<bool> excludeFromCapture(bool exclude) const;

    // The badge from a square of straight RGBA pixels, rows from the top, with its text.
    QCoro::Task<> setBadge(QByteArray rgba, int size, QString text) const;
    QCoro::Task<> clearBadge() const;

    // {"width", "height", "pixels"} (blue, green, red, alpha) or null.
    QCoro::Task<QVariant> thumbnail(QString path, int size = 480) const;
    // {"files": [paths]}, {"png": bytes} or null.
    QCoro::Task<QVariant> clipboard() const;
    // Puts a picture on the clipboard: straight RGBA rows from the top, and the same picture
    // as PNG when `png` is not empty.
    QCoro::Task<bool> setClipboardImage(QByteArray png, QByteArray rgba, int width, int height) const;

    QCoro::Task<bool> canDial() const;
    QCoro::Task<bool> dial(QString number) const;
    QCoro::Task<bool> openUrl(QString url) const;

    // Whether the runner holds the system-wide screenshot hot key.
    QCoro::Task<bool> screenshotHotkey() const;
    // The whole virtual screen: {"left", "top", "width", "height", "pixels", "windows",
    // "cursor_x", "cursor_y"} or null.
    QCoro::Task<QVariant> captureScreen() const;
    QCoro::Task<> enterCapture(int left, int top, int width, int height) const;
    QCoro::Task<> presentCapture() const;
    QCoro::Task<> exitCapture() const;

    // Of the preview engine's channel: it is ready for "show", or wants its window closed.
    QCoro::Task<> ready() const;
    QCoro::Task<> close() const;

private:
    MethodChannel m_channel;
};

} // namespace velmora
