#pragma once

#include "platform/method_channel.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QQuickWindow;

namespace velmora::runner {

// What the window channel needs of the main window.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual QQuickWindow *mainWindow() const = 0;
    virtual bool hotKeyRegistered() const = 0;
    // The screenshot overlay over a rectangle in physical pixels; false when one exists
    // already or it cannot be made.
    virtual bool enterCapture(const QRect &native) = 0;
    virtual void presentCapture() = 0;
    virtual void exitCapture() = 0;
    // The preview window with a media selection; false when it cannot be made.
    virtual bool openMediaPreview(const QVariantMap &selection)
    {
        (void)selection;
        return false;
    }
    virtual void closeMediaPreview() {}
};

// How the desktop opens links and whether it can place calls; tests put recorders here.
struct DesktopOpeners {
    std::function<bool(const QUrl &)> openUrl;
    std::function<QCoro::Task<bool>()> canDial;

    // QDesktopServices for links; the desktop's handler of "tel:" links for calls.
    static DesktopOpeners system();
};

// The value under `key` when `argument` is a map that has it.
std::optional<QVariant> findMapValue(const QVariant &argument, const QString &key);
// The int under `key`: a 32-bit value as it is, a 64-bit one cut to its low 32 bits,
// `fallback` for anything else.
int getIntArgument(const QVariant &argument, const QString &key, int fallback);
// Every character a digit or "+".
bool isDialableNumber(const QString &text);

// The link "openUrl" may open: a text of at most 2,048 bytes that begins exactly with
// "https://" or "http://", holds no control character or backslash, and parses as a URL
// with a host and without user information; fully percent-encoded for the opener, so a
// space or a quote cannot split the handler's command line.
std::optional<QUrl> openableUrl(const QVariant &argument);
// The number "dial" may call: a text of 1 to 21 dialable characters.
std::optional<QString> dialableNumber(const QVariant &argument);
// The badge icon of {"pixels": straight RGBA bytes, "size": edge}: size x size pixels from
// the first size x size x 4 bytes; a null image when there are fewer or no valid size.
QImage badgeImageOf(const QVariant &argument);

// The runner's end of "velmora/window" on the main engine.
class WindowChannelHandler {
public:
    WindowChannelHandler(WindowHost *host, DesktopOpeners openers);

    QCoro::Task<QVariant> handle(MethodCall call);

    // The desktop has no overlay on its task bar for the badge, so it is only kept.
    const QImage &badgeIcon() const { return m_badgeIcon; }
    const QString &badgeText() const { return m_badgeText; }

private:
    QVariant workArea() const;

    WindowHost *m_host;
    DesktopOpeners m_openers;
    QImage m_badgeIcon;
    QString m_badgeText;
};

} // namespace velmora::runner
