/*
 * Draws a Quick item into an image and encodes it as PNG bytes in memory. capturePng checks the
 * item, requests the grab, waits for the frame and then encodes; a step that fails throws, so a
 * caller never receives empty bytes. The provider wraps the same function so that it can be
 * replaced.
 */
#include "ui/capture_png.h"

#include "core/state/providers.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <chrono>
#include <cmath>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace velmora {

namespace {

bool capturable(const QQuickItem *item)
{
    return item && item->window() && item->window()->isVisible() && item->isVisible() && item->width() >= 1 &&
           item->height() >= 1;
}

} // namespace

const Provider<CardCapture> cardCaptureProvider{
    "cardCaptureProvider", [](Ref &) { return CardCapture([](QPointer<QQuickItem> item) { return capturePng(std::move(item)); }); }};

QCoro::Task<QByteArray> capturePng(QPointer<QQuickItem> item)
{
    if (!capturable(item))
        throw std::logic_error("Image is not ready");
    // Rounded up so that a fractional edge is not cut: a width of 100.5 gives 301.5, so 302
    // pixels.
    const QSize size(int(std::ceil(item->width() * kCapturePixelRatio)),
                     int(std::ceil(item->height() * kCapturePixelRatio)));
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage(size);
    if (!grab)
        throw std::logic_error("Image is not ready");
    // A window that stops drawing never sends the frame.
    const auto done = co_await qCoro(grab.data(), &QQuickItemGrabResult::ready, std::chrono::seconds(10));
    // An empty result means that the ten seconds ran out.
    if (!done.has_value())
        throw std::logic_error("Image is not ready");
    QImage image = grab->image();
    // The image shares its pixel data, so it stays valid after the grab is released.
    grab.reset();
    if (image.isNull())
        throw std::logic_error("Image export failed");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const bool written = image.save(&buffer, "PNG");
    image = QImage();
    if (!written || png.isEmpty())
        throw std::logic_error("Image export failed");
    co_return png;
}

} // namespace velmora
