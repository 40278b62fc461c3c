#pragma once

#include "core/capture_rules.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QVariant>
#include <qcoro/qcorotask.h>

class QImage;
class QScreen;

namespace velmora::runner {

// The most pixels a capture (and a picture put on the clipboard) may have.
inline constexpr qint64 kMaxCapturePixels = core::kMaxCapturePixels;

// A screen's rectangle in physical pixels on the virtual desktop.
QRect nativeGeometry(const QScreen *screen);
// Logical and physical coordinates of the virtual desktop, by the screen they fall on.
QPoint toNativePoint(const QPoint &logical);
QRect toLogicalRect(const QRect &native);

// Pixels as bytes in the order blue, green, red, alpha, rows from the top, straight alpha;
// with `opaque` every alpha byte is 255.
QByteArray bgraBytes(const QImage &image, bool opaque);

// The "windows" entry of a capture: each rectangle clipped to the virtual screen and made
// relative to its origin; empty ones and those of 3 pixels or less either way left out.
QVariantList windowRectsRelativeTo(const QList<QRect> &windows, const QRect &virtualScreen);

// The whole virtual screen: {"left", "top", "width", "height", "pixels", "windows",
// "cursor_x", "cursor_y"} in physical pixels, or null when the desktop cannot be copied
// or is larger than kMaxCapturePixels. `excluded` windows are left out of "windows".
QCoro::Task<QVariant> captureVirtualScreen(QList<quint32> excluded);

} // namespace velmora::runner
