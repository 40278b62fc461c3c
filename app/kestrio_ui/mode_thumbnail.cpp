/*
 * Paints a small mock page from a light or a dark token set, or from both. Each setter that sees a
 * new value schedules a repaint and emits the shared signal. Painting clips to the rounded page,
 * then draws the mock once for a single mode, or twice at full size under two triangular clips, so
 * that both halves line up along the diagonal.
 */
#include "kestrio_ui/mode_thumbnail.h"

#include "kestrio_ui/qel_shape.h"

#include <QPainter>

namespace velmora {

QelModeThumbnail::QelModeThumbnail(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QelModeThumbnail::setLight(const QelTokensValue &t)
{
    if (t == m_light)
        return;
    m_light = t;
    update();
    emit thumbnailChanged();
}

void QelModeThumbnail::setDark(const QelTokensValue &t)
{
    if (t == m_dark)
        return;
    m_dark = t;
    update();
    emit thumbnailChanged();
}

void QelModeThumbnail::setMode(int m)
{
    if (m == m_mode)
        return;
    m_mode = m;
    update();
    emit thumbnailChanged();
}

void QelModeThumbnail::paintMock(QPainter *p, const QelTokensValue &t) const
{
    const QRectF page = boundingRect();
    p->setPen(Qt::NoPen);
    p->setBrush(t.background);
    p->drawPath(QelShape::path(page, 12, true, false, 0));
    const QRectF inner = page.adjusted(8, 8, -8, -8);
    // Surface card over the height the pill and its gap leave.
    const QRectF card(inner.left(), inner.top(), inner.width(), std::max(0.0, inner.height() - 6 - 12));
    p->setBrush(t.surface);
    p->drawPath(QelShape::path(card, 8, true, false, 0));
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(t.hairline, 0.5));
    p->drawPath(QelShape::path(card, 8, true, false, 0.25));
    p->setPen(Qt::NoPen);
    const QRectF text = card.adjusted(6, 6, -6, -6);
    p->setBrush(t.inkTertiary);
    p->drawRoundedRect(QRectF(text.left(), text.top(), std::min(30.0, text.width()), 4), 2, 2);
    QColor faded = t.inkTertiary;
    // Scales the token's own alpha, so an ink at 0.5 fades to 0.3.
    faded.setAlphaF(faded.alphaF() * 0.6f);
    p->setBrush(faded);
    p->drawRoundedRect(QRectF(text.left(), text.top() + 8, std::min(46.0, text.width()), 4), 2, 2);
    p->setBrush(t.accent);
    const QRectF pill(inner.right() - 34, inner.bottom() - 12, 34, 12);
    p->drawPath(QelShape::path(pill, 6, true, false, 0));
}

void QelModeThumbnail::paint(QPainter *p)
{
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = boundingRect();
    p->setClipPath(QelShape::path(r, 12, true, false, 0));
    // 1 is light and 2 is dark; any other value draws the split page.
    if (m_mode == 1) {
        paintMock(p, m_light);
        return;
    }
    if (m_mode == 2) {
        paintMock(p, m_dark);
        return;
    }
    // The diagonal runs from the top-right to the bottom-left corner.
    QPainterPath topLeft;
    topLeft.moveTo(r.topLeft());
    topLeft.lineTo(r.topRight());
    topLeft.lineTo(r.bottomLeft());
    topLeft.closeSubpath();
    QPainterPath bottomRight;
    bottomRight.moveTo(r.topRight());
    bottomRight.lineTo(r.bottomRight());
    bottomRight.lineTo(r.bottomLeft());
    bottomRight.closeSubpath();
    // Clips only ever intersect here. Without the restore, the second triangle would be cut by the
    // first and nearly nothing of the dark page would show.
    p->save();
    p->setClipPath(topLeft, Qt::IntersectClip);
    paintMock(p, m_light);
    p->restore();
    p->setClipPath(bottomRight, Qt::IntersectClip);
    paintMock(p, m_dark);
}

} // namespace velmora
