#pragma once

// A QR card's picture saved to a file or shared, as the card pages offer it: taken through
// `cardCaptureProvider`, one at a time as the page's busy action.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QQuickItem;

namespace velmora {

class PageState;

// Shares the picture under `imageName` with `text`; a failure is the "couldn't share" toast.
QCoro::Task<> shareCardPicture(PageState &page, QPointer<QQuickItem> card, std::optional<QRectF> origin,
                               QString imageName, QString text);
// Asks where to save the picture (suggesting `imageName`); "已保存" once written.
QCoro::Task<> saveCardPicture(PageState &page, QPointer<QQuickItem> card, QString imageName);

} // namespace velmora
