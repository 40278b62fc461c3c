#pragma once

// A painted part of the screen as a PNG picture: the item and everything under it, drawn
// again at three pixels per logical pixel (a card 320 wide gives a picture 960 wide, whatever
// the screen's own ratio).

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

class QQuickItem;

namespace velmora {

template <typename T> class Provider;

inline constexpr int kCapturePixelRatio = 3;

// Waits for the next frame and answers the PNG bytes. Throws std::logic_error "Image is not
// ready" when the item is gone, has no size or is not in a shown window (also when the frame
// does not come), and "Image export failed" when no picture or no PNG comes of it.
QCoro::Task<QByteArray> capturePng(QPointer<QQuickItem> item);

// How the QR card pages take their card's picture; tests put their own in (capturePng needs
// a shown window).
using CardCapture = std::function<QCoro::Task<QByteArray>(QPointer<QQuickItem>)>;
extern const Provider<CardCapture> cardCaptureProvider;

} // namespace velmora
