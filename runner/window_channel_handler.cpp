/*
 * Serves the window channel on the Qt desktop. The coroutine handle() compares the method's name
 * branch by branch, decodes the QVariant with the free functions before it, and turns to
 * WindowHost for windows, to DesktopOpeners for links and calls, or to the thumbnail, clipboard
 * and capture helpers. Replies are returned values, and errors are thrown as exceptions. Slow work
 * is awaited, and what it needs is handed over beforehand, because the handler's members may be
 * gone when it resumes.
 */
#include "window_channel_handler.h"

#include "clipboard_images.h"
#include "core/desktop_rules.h"
#include "screen_capture.h"
#include "thumbnails.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <limits>
#include <qcoro/qcoroprocess.h>

namespace velmora::runner {

namespace {

constexpr int kHandlerQueryTimeoutMs = 2000;

// Asks xdg-mime for the default handler of "tel:" links. The output must be non-empty as well as
// the exit clean, since a query that finds no handler may simply print nothing. A missing tool, a
// failed start or a timeout all answer false.
QCoro::Task<bool> telHandlerExists()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        co_return false;
    QProcess process;
    process.setProgram(tool);
    process.setArguments(
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/tel")});
    auto running = qCoro(process);
    QCoro::Task<bool> starting = running.start(QIODevice::ReadOnly);
    if (!co_await std::move(starting))
        co_return false;
    QCoro::Task<bool> finishing = running.waitForFinished(kHandlerQueryTimeoutMs);
    if (!co_await std::move(finishing)) {
        process.kill();
        // Unlike the awaited calls this one blocks, for at most 100 ms, so that the killed child
        // can end before the QProcess is destroyed.
        process.waitForFinished(100);
        co_return false;
    }
    co_return process.exitStatus() == QProcess::NormalExit &&process.exitCode() == 0 &&
        !process.readAllStandardOutput().trimmed().isEmpty();
}

// Takes both parameters by value, so the coroutine keeps its own copies while the check is
// pending; references could dangle once the handler is gone. The number 112 is opened as
// "tel:112".
QCoro::Task<bool> dialWhenPossible(QString number, DesktopOpeners openers)
{
    QCoro::Task<bool> checking = openers.canDial();
    if (!co_await std::move(checking))
        co_return false;
    co_return openers.openUrl(QUrl(QStringLiteral("tel:") + number));
}

} // namespace

DesktopOpeners DesktopOpeners::system()
{
    return {[](const QUrl &url) { return QDesktopServices::openUrl(url); },
            [] { return telHandlerExists(); }};
}

// The type is tested first because toMap() would quietly give an empty map for other types. A key
// that is present with a null value still returns a filled optional, so callers check the value's
// type themselves.
std::optional<QVariant> findMapValue(const QVariant &argument, const QString &key)
{
    if (argument.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = argument.toMap();
    const auto it = map.constFind(key);
    if (it == map.cend())
        return std::nullopt;
    return *it;
}

int getIntArgument(const QVariant &argument, const QString &key, int fallback)
{
    const auto value = findMapValue(argument, key);
    if (!value)
        return fallback;
    // Only the two integer types are accepted. QVariant could also convert a double or a numeric
    // string, but those get the fallback.
    if (value->typeId() == QMetaType::Int)
        return value->toInt();
    // Higher bits are dropped, not clamped: 4,294,967,297, which is 2^32 + 1, becomes 1.
    if (value->typeId() == QMetaType::LongLong)
        return core::lowInt32(value->toLongLong());
    return fallback;
}

bool isDialableNumber(const QString &text)
{
    return core::IsDialableNumber(text.toStdString());
}

std::optional<QUrl> openableUrl(const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto encoded = core::openableUrl(argument.toString().toStdString());
    if (!encoded)
        return std::nullopt;
    // Checked and encoded already; a name past ASCII arrives percent-encoded and leaves as IDNA.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(*encoded), QUrl::TolerantMode);
    // Qt parses the text by its own rules and may turn down what core accepted, so validity and
    // host are tested again on the result.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> dialableNumber(const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto number = core::dialableNumber(argument.toString().toStdString());
    return number ? std::optional(QString::fromStdString(*number)) : std::nullopt;
}

QImage badgeImageOf(const QVariant &argument)
{
    const auto pixels = findMapValue(argument, QStringLiteral("pixels"));
    const auto size = findMapValue(argument, QStringLiteral("size"));
    // The size must be a 32-bit int; a 64-bit value gives a null image here, where getIntArgument
    // would cut it down.
    if (!pixels || !size || pixels->typeId() != QMetaType::QByteArray || size->typeId() != QMetaType::Int)
        return {};
    const int edge = size->toInt();
    const QByteArray bytes = pixels->toByteArray();
    // Must precede the QImage below, which takes the pointer without knowing the buffer's length.
    // An edge of 16 needs 16 * 16 * 4 = 1024 bytes.
    if (!core::holdsSquareRgba(size_t(bytes.size()), edge))
        return {};
    // The bytes hold edge x edge pixels, so edge * 4 fits an int.
    QImage image(reinterpret_cast<const uchar *>(bytes.constData()), edge, edge, edge * 4,
                 QImage::Format_RGBA8888);
    // The QImage only borrows the bytes of a local array. The deep copy gives the caller pixels
    // that outlive this function.
    return image.copy();
}

// The host is kept as a plain pointer and not owned. It may be null: the code tests it before each
// use.
WindowChannelHandler::WindowChannelHandler(WindowHost *host, DesktopOpeners openers)
    : m_host(host), m_openers(std::move(openers))
{
}

QVariant WindowChannelHandler::workArea() const
{
    QQuickWindow *window = m_host ? m_host->mainWindow() : nullptr;
    // Falls back to the primary screen when there is no window or it has no screen. With no screen
    // at all the answer is null.
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QVariant();
    // Already in logical units.
    const QRectF area = screen->availableGeometry();
    // QRectF holds doubles, so the list carries left, top, width and height as doubles, not
    // integers.
    return QVariantList{area.left(), area.top(), area.width(), area.height()};
}

// Names are compared exactly in the contract's order; after a suspension only the awaited
// result is touched, since the handler may be gone by then.
QCoro::Task<QVariant> WindowChannelHandler::handle(MethodCall call)
{
    // These references stay valid across suspensions because call is a by-value parameter, which
    // lives in the coroutine's frame.
    const QString &method = call.method;
    const QVariant &args = call.arguments;
    QQuickWindow *window = m_host ? m_host->mainWindow() : nullptr;

    if (method == QLatin1StringView("openMediaPreview")) {
        const auto name = findMapValue(args, QStringLiteral("name"));
        if (!name || name->typeId() != QMetaType::QString)
            throw PlatformException(QStringLiteral("invalid_media"),
                                    QStringLiteral("Expected a media selection"));
        // A host that does not override openMediaPreview returns false, and so ends in the same
        // error as a missing host.
        if (!m_host || !m_host->openMediaPreview(args.toMap()))
            throw PlatformException(QStringLiteral("window_failed"),
                                    QStringLiteral("Could not create the preview window"));
        co_return QVariant();
    }
    if (method == QLatin1StringView("closeMediaPreview")) {
        if (m_host)
            m_host->closeMediaPreview();
        co_return QVariant();
    }
    if (method == QLatin1StringView("flash")) {
        // A duration of 0 keeps the alert going until the window becomes active.
        if (window)
            window->alert(0);
        co_return QVariant();
    }
    if (method == QLatin1StringView("isForeground"))
        co_return bool(window && window->isActive());
    if (method == QLatin1StringView("workArea"))
        co_return workArea();
    if (method == QLatin1StringView("excludeFromCapture")) {
        // X11 and Wayland let no window keep itself out of other programs' captures.
        co_return false;
    }
    if (method == QLatin1StringView("badge")) {
        // Icon and text are both replaced on each call, so an argument without one of them clears
        // what was kept before.
        m_badgeIcon = badgeImageOf(args);
        const auto text = findMapValue(args, QStringLiteral("text"));
        m_badgeText = text && text->typeId() == QMetaType::QString ? text->toString() : QString();
        co_return QVariant();
    }
    if (method == QLatin1StringView("thumbnail")) {
        const auto path = findMapValue(args, QStringLiteral("path"));
        if (!path || path->typeId() != QMetaType::QString)
            throw PlatformException(QStringLiteral("ARGUMENT"), QStringLiteral("path is required"));
        const auto size = findMapValue(args, QStringLiteral("size"));
        // Anything but a 32-bit int, even a 64-bit one, selects the default size.
        const int edge =
            size && size->typeId() == QMetaType::Int ? size->toInt() : core::kDefaultThumbnailSize;
        QCoro::Task<QVariant> loading = loadThumbnail(path->toString(), edge);
        co_return co_await std::move(loading);
    }
    if (method == QLatin1StringView("clipboard")) {
        QCoro::Task<QVariant> reading = readClipboard();
        co_return co_await std::move(reading);
    }
    if (method == QLatin1StringView("canDial")) {
        QCoro::Task<bool> checking = m_openers.canDial();
        co_return co_await std::move(checking);
    }
    if (method == QLatin1StringView("openUrl")) {
        const auto url = openableUrl(args);
        co_return bool(url && m_openers.openUrl(*url));
    }
    if (method == QLatin1StringView("dial")) {
        const auto number = dialableNumber(args);
        if (!number)
            co_return false;
        // The openers are copied into the task here, so no member is needed after the first
        // suspension.
        QCoro::Task<bool> dialling = dialWhenPossible(*number, m_openers);
        co_return co_await std::move(dialling);
    }
    if (method == QLatin1StringView("screenshotHotkey"))
        co_return bool(m_host && m_host->hotKeyRegistered());
    if (method == QLatin1StringView("captureScreen")) {
        QCoro::Task<QVariant> capturing = captureVirtualScreen({});
        co_return co_await std::move(capturing);
    }
    if (method == QLatin1StringView("enterCapture")) {
        // Held in 64 bits so that the sums below cannot overflow.
        const qint64 left = getIntArgument(args, QStringLiteral("left"), 0);
        const qint64 top = getIntArgument(args, QStringLiteral("top"), 0);
        const qint64 width = getIntArgument(args, QStringLiteral("width"), 0);
        const qint64 height = getIntArgument(args, QStringLiteral("height"), 0);
        // A missing or mistyped width or height was read as 0 and is refused here, while a missing
        // left or top simply means 0.
        if (width < 1 || height < 1)
            throw PlatformException(QStringLiteral("ARGUMENT"),
                                    QStringLiteral("width and height are required"));
        // A rectangle whose far edge lies past the coordinate range is no place on a desktop.
        const bool fits = left + width <= std::numeric_limits<int>::max() &&
                          top + height <= std::numeric_limits<int>::max();
        // With left 2,147,483,000 and width 1000 the far edge is 2,147,484,000, past the int
        // maximum of 2,147,483,647, so the host is not asked. A negative left is fine, as for a
        // monitor left of the primary one: -1920 + 1920 is 0.
        if (!fits || !m_host || !m_host->enterCapture(QRect(int(left), int(top), int(width), int(height))))
            throw PlatformException(QStringLiteral("CAPTURE_WINDOW"),
                                    QStringLiteral("Could not create the desktop capture overlay"));
        co_return QVariant();
    }
    if (method == QLatin1StringView("presentCapture")) {
        // Without a host there is nothing to present, and the call still succeeds, unlike
        // enterCapture.
        if (m_host)
            m_host->presentCapture();
        co_return QVariant();
    }
    if (method == QLatin1StringView("exitCapture")) {
        if (m_host)
            m_host->exitCapture();
        co_return QVariant();
    }
    if (method == QLatin1StringView("setClipboardImage"))
        co_return writeClipboardImage(args);
    // Like the errors above, this is thrown inside a coroutine, so the caller meets it when
    // awaiting the task, not when calling handle().
    throw MissingPluginException(QStringLiteral("velmora/window"), method);
}

} // namespace velmora::runner
