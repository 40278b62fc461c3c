/*
 * Places a label or toolbar next to a selection and formats its pixel size, from the arguments
 * alone.
 */
#include "pages/screenshot_page/screenshot_rules.h"

#include <algorithm>
#include <cmath>

namespace velmora::screenshot {

QPointF beside(QSizeF child, const QRectF &r, QSizeF page, BesideMode mode)
{
    const qreal w = child.width();
    const qreal h = child.height();
    const qreal pageW = page.width();
    const qreal pageH = page.height();
    if (mode == BesideMode::Label) {
        const qreal x = std::clamp(r.left(), 0.0, std::max(pageW - w, 0.0));
        // A top of 20 and a height of 24 give -10, so the label goes inside, at 26.
        qreal y = r.top() - h - 6;
        if (y < 0)
            y = r.top() + 6;
        return {x, y};
    }
    qreal y = r.bottom() + 6;
    if (y + h > pageH) {
        y = r.top() - h - 6;
        if (y < 0)
            y = r.bottom() - h - 6;
    }
    // std::clamp needs an upper bound not below the lower; std::max ensures that for a child wider
    // than the page.
    const qreal x = std::clamp(r.right() - w, 6.0, std::max(pageW - w - 6, 6.0));
    y = std::clamp(y, 0.0, std::max(pageH - h, 0.0));
    return {x, y};
}

QString sizeLabel(const QRectF &r, qreal scale)
{
    const auto side = [scale](qreal v) { return QString::number(std::llround(v * scale)); };
    return side(r.width()) + QStringLiteral(" × ") + side(r.height());
}

} // namespace velmora::screenshot
