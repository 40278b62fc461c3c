#pragma once

// The screenshot editor's placement and labels, pure.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace velmora::screenshot {

enum class BesideMode { Label, Toolbar };

// Where a child of `child` size goes beside `r` in a page of `page` size: a label above the
// rectangle's top-left corner (inside it when there is no room above); a toolbar under its
// right edge, else above it, else inside its bottom edge, always on the page.
QPointF beside(QSizeF child, const QRectF &r, QSizeF page, BesideMode mode);

// "W × H" of a view rectangle in image pixels, halves away from zero.
QString sizeLabel(const QRectF &r, qreal scale);

} // namespace velmora::screenshot
