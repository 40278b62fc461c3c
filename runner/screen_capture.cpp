/*
 * Copies the whole virtual desktop into one picture and describes the windows and cursor on it, in
 * physical pixels relative to the picture's origin. Screens are grabbed and the desktop is queried
 * before the first suspension; a worker then only composes the images already taken. The
 * conversion helpers rest on one rule, that a screen's origin is the same in logical and physical
 * coordinates and only distances from it are scaled.
 */
#include "screen_capture.h"

#include "linux/x11_desktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace velmora::runner {

namespace {

// One screen's picture and where it belongs; the image still carries the screen's device pixel
// ratio.
struct ScreenGrab {
    QPoint origin; // physical
    QImage image;
};

// The first screen that contains the point, else the primary one; null only when there is no
// screen.
const QScreen *screenAtNative(const QPoint &native)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (nativeGeometry(screen).contains(native))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Runs on a worker: the screens' pictures laid out on one canvas.
QByteArray compose(const QList<ScreenGrab> &grabs, const QRect &virtualScreen)
{
    QImage canvas(virtualScreen.size(), QImage::Format_ARGB32);
    if (canvas.isNull())
        return {};
    // Areas of the bounding rectangle that no screen covers, as with screens of unequal height,
    // stay black.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    for (ScreenGrab grab : grabs) {
        // Drawn pixel for pixel: the grab's scale would shrink it to logical size.
        grab.image.setDevicePixelRatio(1);
        painter.drawImage(grab.origin - virtualScreen.topLeft(), grab.image);
    }
    // Painting has to be finished before the canvas is read.
    painter.end();
    return bgraBytes(canvas, true);
}

core::ScreenEdges edgesOf(const QRect &rect)
{
    // The far edges are exclusive, unlike QRect::right() and bottom(), which lie one pixel further
    // in: x 10 and width 5 give 10 and 15. The sums are 64-bit so that they cannot overflow an
    // int.
    return {rect.x(), rect.y(), qint64(rect.x()) + rect.width(), qint64(rect.y()) + rect.height()};
}

} // namespace

QRect nativeGeometry(const QScreen *screen)
{
    // The platform keeps a screen's origin and scales only its size.
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    // A logical size of 1280 x 720 at ratio 1.5 gives 1920 x 1080, at an unchanged origin.
    return QRect(logical.topLeft(), QSize(int(std::lround(logical.width() * ratio)),
                                          int(std::lround(logical.height() * ratio))));
}

QPoint toNativePoint(const QPoint &logical)
{
    const QScreen *screen = QGuiApplication::screenAt(logical);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return logical;
    const QPoint origin = screen->geometry().topLeft();
    // On a screen at (1920, 0) with ratio 2, the point (2020, 50) is (100, 50) from the origin and
    // becomes (2120, 100).
    return origin + (logical - origin) * screen->devicePixelRatio();
}

// The screen under the top left corner sets the ratio for the whole rectangle, even when it
// reaches onto another screen. Sizes are rounded up so that no pixel is lost: 101 at ratio 2
// becomes 51.
QRect toLogicalRect(const QRect &native)
{
    const QScreen *screen = screenAtNative(native.topLeft());
    if (!screen)
        return native;
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(origin + (native.topLeft() - origin) / ratio,
                 QSize(int(std::ceil(native.width() / ratio)), int(std::ceil(native.height() / ratio))));
}

QByteArray bgraBytes(const QImage &image, bool opaque)
{
    // Converting to this format also undoes premultiplied alpha, and lets each line be read as
    // QRgb values.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes(qsizetype(source.width()) * source.height() * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    for (int y = 0; y < source.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            *out++ = uchar(qBlue(line[x]));
            *out++ = uchar(qGreen(line[x]));
            *out++ = uchar(qRed(line[x]));
            *out++ = opaque ? 255 : uchar(qAlpha(line[x]));
        }
    }
    return bytes;
}

// Keeps the order of `windows`, so a list that is topmost first stays so.
QVariantList windowRectsRelativeTo(const QList<QRect> &windows, const QRect &virtualScreen)
{
    QVariantList list;
    for (const QRect &window : windows) {
        const auto clipped = core::windowRectInCapture(edgesOf(window), edgesOf(virtualScreen));
        if (!clipped)
            continue;
        list.append(QVariantMap{{QStringLiteral("left"), clipped->left},
                                {QStringLiteral("top"), clipped->top},
                                {QStringLiteral("width"), clipped->width},
                                {QStringLiteral("height"), clipped->height}});
    }
    return list;
}

QCoro::Task<QVariant> captureVirtualScreen(QList<quint32> excluded)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QRect virtualScreen;
    for (const QScreen *screen : screens)
        virtualScreen = virtualScreen.united(nativeGeometry(screen));
    if (!core::captureAreaOk(virtualScreen.width(), virtualScreen.height()))
        co_return QVariant();

    QList<ScreenGrab> grabs;
    for (QScreen *screen : screens) {
        const QImage image = screen->grabWindow(0).toImage();
        // One screen that cannot be grabbed fails the whole capture, rather than leaving a black
        // hole in it.
        if (image.isNull())
            co_return QVariant();
        grabs.append({nativeGeometry(screen).topLeft(), image});
    }
    // Windows and cursor are read here, not after the wait below, so that they match the pictures
    // as closely as possible.
    const QVariantList windows = windowRectsRelativeTo(x11VisibleWindows(excluded), virtualScreen);
    const QPoint cursor = toNativePoint(QCursor::pos()) - virtualScreen.topLeft();

    // Captured by value: the worker has its own handles on the images and needs nothing from this
    // coroutine's frame.
    auto work = [grabs, virtualScreen] { return compose(grabs, virtualScreen); };
    QFuture<QByteArray> composing = QtConcurrent::run(std::move(work));
    const QByteArray pixels = co_await composing;
    if (pixels.isEmpty())
        co_return QVariant();
    co_return QVariantMap{{QStringLiteral("left"), virtualScreen.left()},
                          {QStringLiteral("top"), virtualScreen.top()},
                          {QStringLiteral("width"), virtualScreen.width()},
                          {QStringLiteral("height"), virtualScreen.height()},
                          {QStringLiteral("windows"), windows},
                          {QStringLiteral("cursor_x"), cursor.x()},
                          {QStringLiteral("cursor_y"), cursor.y()},
                          {QStringLiteral("pixels"), pixels}};
}

} // namespace velmora::runner
