/*
 * Asks the runner for a copy of the screen, checks the answer and turns it into a ScreenShot, and
 * passes the overlay calls on through WindowChannel. A missing runner or platform error gives no
 * picture from captureScreen and is absorbed by exitCapture, whereas enterCapture and
 * presentCapture let failures reach their caller. The runner's notices come back through one
 * process-wide handler, which onHotkey installs, and leave as signals of a single ScreenCapture
 * object.
 */
#include "platform/screen_capture.h"

#include "platform/platform_logging.h"
#include "platform/window_channel.h"

#include <cmath>
#include <limits>
#include <memory>

namespace velmora {

namespace {

// Takes both integer types a channel can carry; a double such as 1920.0, or a qlonglong outside
// the int range, gives none.
std::optional<int> integerOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    if (value.typeId() == QMetaType::LongLong) {
        const qlonglong v = value.toLongLong();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
    }
    return std::nullopt;
}

// NaN has to be stopped here, since a later test such as `*ww <= 0` is false for it.
std::optional<double> numberOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble();
    case QMetaType::Double: {
        const double v = value.toDouble();
        // Not a place on any screen.
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    }
    default:
        return std::nullopt;
    }
}

// messenger records where the channel was installed; being a QPointer it turns null with the
// engine, so a later messenger at the same address still counts as new.
struct Handler {
    QPointer<ChannelMessenger> messenger;
    std::unique_ptr<MethodChannel> channel;
};

Handler &handler()
{
    static Handler h;
    return h;
}

void printCaptureFailure(const char *prefix, const std::exception &error)
{
    qCWarning(lcPlatform).noquote() << QLatin1String(prefix) + channelErrorText(error);
}

} // namespace

std::optional<ScreenShot> screenShotFromMap(const QVariant &answer)
{
    if (answer.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = answer.toMap();
    const QVariant pixels = map.value(QStringLiteral("pixels"));
    if (pixels.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const auto width = integerOf(map, "width");
    const auto height = integerOf(map, "height");
    const auto left = integerOf(map, "left");
    const auto top = integerOf(map, "top");
    if (!width || !height || !left || !top || *width <= 0 || *height <= 0)
        return std::nullopt;
    ScreenShot shot;
    shot.pixels = pixels.toByteArray();
    // Both sides fit 31 bits, so their product fits 62 and never wraps.
    if (qint64(*width) * qint64(*height) > qint64(shot.pixels.size()) / 4)
        return std::nullopt;
    shot.left = *left;
    shot.top = *top;
    shot.width = *width;
    shot.height = *height;

    const QRectF bounds(0, 0, *width, *height);
    for (const QVariant &entry : map.value(QStringLiteral("windows")).toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap w = entry.toMap();
        const auto x = numberOf(w, "left");
        const auto y = numberOf(w, "top");
        const auto ww = numberOf(w, "width");
        const auto wh = numberOf(w, "height");
        if (!x || !y || !ww || !wh || *ww <= 0 || *wh <= 0)
            continue;
        // A window at left -50, 200 wide, becomes 0 to 150 on a wider screen; one wholly outside
        // comes out empty and is dropped. The order of the list is kept.
        const QRectF clipped = QRectF(*x, *y, *ww, *wh).intersected(bounds);
        if (clipped.isEmpty())
            continue;
        shot.windows.append(clipped);
    }
    const auto cx = numberOf(map, "cursor_x");
    const auto cy = numberOf(map, "cursor_y");
    // Without both numbers the cursor stays unset and the shot still counts.
    if (cx && cy)
        shot.cursor = QPointF(*cx, *cy);
    return shot;
}

QCoro::Task<std::optional<ScreenShot>> ScreenCapture::captureScreen(ChannelMessenger *messenger)
{
    const WindowChannel window(messenger);
    QVariant answer;
    try {
        QCoro::Task<QVariant> call = window.captureScreen();
        answer = co_await std::move(call);
    } catch (const MissingPluginException &) {
        co_return std::nullopt;
    } catch (const PlatformException &error) {
        printCaptureFailure("Screenshot: ", error);
        co_return std::nullopt;
    }
    co_return screenShotFromMap(answer);
}

QCoro::Task<> ScreenCapture::enterCapture(ScreenShot shot, ChannelMessenger *messenger)
{
    const WindowChannel window(messenger);
    QCoro::Task<> call = window.enterCapture(shot.left, shot.top, shot.width, shot.height);
    co_await std::move(call);
}

QCoro::Task<> ScreenCapture::presentCapture(ChannelMessenger *messenger)
{
    const WindowChannel window(messenger);
    QCoro::Task<> call = window.presentCapture();
    co_await std::move(call);
}

QCoro::Task<> ScreenCapture::exitCapture(ChannelMessenger *messenger)
{
    const WindowChannel window(messenger);
    try {
        QCoro::Task<> call = window.exitCapture();
        co_await std::move(call);
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &error) {
        printCaptureFailure("Screenshot cleanup: ", error);
    }
}

ScreenCapture &ScreenCapture::instance()
{
    // Never deleted, so the reference captured by the notice handler and the pointers handed out
    // stay valid until the process ends.
    static ScreenCapture *capture = new ScreenCapture;
    return *capture;
}

ScreenCapture *ScreenCapture::onHotkey(ChannelMessenger *messenger)
{
    ScreenCapture &self = instance();
    Handler &h = handler();
    // One handler per engine: the process has one main engine, so it is installed once.
    if (messenger && h.messenger != messenger) {
        // For a different messenger this assignment destroys the old channel, whose destructor
        // takes its handler off the old messenger if that still exists.
        h.channel = std::make_unique<MethodChannel>(WindowChannel::channelName(), messenger);
        h.messenger = messenger;
        h.channel->setMethodCallHandler([&self](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QLatin1String("screenshotHotkey"))
                Q_EMIT self.hotkey();
            else if (call.method == QLatin1String("screenshotCancelled"))
                Q_EMIT self.cancelled();
            co_return QVariant();
        });
    }
    return &self;
}

ScreenCapture *ScreenCapture::onCancel()
{
    // Installs nothing: cancelled() can arrive only after onHotkey has installed the handler on a
    // messenger.
    return &instance();
}

ScreenshotTarget &screenshotTarget()
{
    static ScreenshotTarget slot;
    return slot;
}

} // namespace velmora
