/*
 * Paints the bubble background, the line icons and the red-packet emblem at the item's current
 * size. For the surface, a changed property emits surfaceChanged, which schedules a repaint;
 * paint() then lays shadow rings and puts the filled, bordered shape on top, all outlined by
 * bubblePath. The icons and the emblem instead shift and scale the painter to a fixed square grid,
 * 24 or 40 units a side, so their coordinates are constants.
 */
#include "ui/bubbles/bubble_paint.h"

#include "data/bubble_texts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velmora {

namespace {

// Relative luminance, from 0 for black to 1 for white: each sRGB channel is made linear before it
// is weighted. #404040 gives about 0.05 and #808080 about 0.22.
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Corners of 20 except 5 at the top corner of the sender's side.
QPainterPath bubblePath(const QRectF &r, bool mine)
{
    // The radii shrink with the bubble so that neighbouring corners can't overlap: at 100 x 16 the
    // big one is 8 and the small stays 5, at 100 x 6 both are 3.
    const qreal big = std::min<qreal>(20, std::min(r.width(), r.height()) / 2);
    const qreal small = std::min<qreal>(5, big);
    const qreal tl = mine ? big : small;
    const qreal tr = mine ? small : big;
    QPainterPath p;
    // Runs clockwise from the end of the top left corner. Qt counts angles anticlockwise, so each
    // corner sweeps -90, and arcTo draws the line from the last point to its own start.
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - big);
    p.arcTo(QRectF(r.right() - 2 * big, r.bottom() - 2 * big, 2 * big, 2 * big), 0, -90);
    p.lineTo(r.left() + big, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * big, 2 * big, 2 * big), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

} // namespace

BubbleSurface::BubbleSurface(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The setters only emit; this connection is what turns a property change into a repaint.
    connect(this, &BubbleSurface::surfaceChanged, this, [this] { update(); });
}

// Makes one setter per property. An equal value returns before the signal, so no binding is
// re-evaluated and nothing is repainted.
#define VELMORA_SETTER(Name, member, Type)                                                                   \
    void BubbleSurface::Name(Type v)                                                                     \
    {                                                                                                    \
        if (member == v)                                                                                 \
            return;                                                                                      \
        member = v;                                                                                      \
        emit surfaceChanged();                                                                           \
    }
VELMORA_SETTER(setMine, m_mine, bool)
VELMORA_SETTER(setAccent, m_accent, const QColor &)
VELMORA_SETTER(setFill, m_fill, const QColor &)
VELMORA_SETTER(setHairline, m_hairline, const QColor &)
VELMORA_SETTER(setBackground, m_background, const QColor &)
VELMORA_SETTER(setMargin, m_margin, qreal)
#undef VELMORA_SETTER

double BubbleSurface::shadowOpacity(bool mine, const QColor &background)
{
    // An unset background counts as dark, since an invalid QColor reads as black. On a light page
    // the shadow of others' bubbles drops to 0.04, while an own bubble keeps 0.18.
    const bool darkPage = luminance(background) < 0.1;
    return mine ? (darkPage ? 0.24 : 0.18) : (darkPage ? 0.2 : 0.04);
}

void BubbleSurface::paint(QPainter *painter)
{
    // The margin must hold the whole shadow: the widest ring grows by 5 and sits 3 lower, so it
    // reaches 8 below the bubble, and painting stops at the item's edge.
    const QRectF r = boundingRect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = bubblePath(r, m_mine);

    // Shadow 3 down with a blur of about 10: widening rings of falling opacity.
    QColor shadow = m_mine ? m_accent : QColor(Qt::black);
    const double strength = shadowOpacity(m_mine, m_background);
    painter->setPen(Qt::NoPen);
    constexpr int steps = 5;
    // With 5 steps, grow runs 5, 4, 3, 2, 1 and every ring has the same alpha, a third of the
    // strength. The fade comes from overlap: one layer at the outer rim, five where all of them
    // meet. An own bubble on a light page gets 0.06 a ring, which builds up to about 0.27.
    for (int i = steps; i >= 1; --i) {
        const qreal grow = 10.0 * i / steps / 2;
        shadow.setAlphaF(float(strength * 2.0 / (steps + 1)));
        painter->setBrush(shadow);
        painter->drawPath(bubblePath(r.adjusted(-grow, -grow + 3, grow, grow + 3), m_mine));
    }

    // Both branches replace the empty pen used for the rings, so the border is drawn together with
    // the fill. The white border has alpha 51 of 255, one fifth.
    if (m_mine) {
        const auto [start, end] = ownBubbleGradient(m_accent);
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        painter->setBrush(gradient);
        painter->setPen(QPen(QColor(255, 255, 255, 51), 0.6));
    } else {
        painter->setBrush(m_fill);
        painter->setPen(QPen(m_hairline, 0.6));
    }
    painter->drawPath(path);
}

BubbleIcon::BubbleIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BubbleIcon::setGlyph(Glyph g)
{
    if (g == m_glyph)
        return;
    m_glyph = g;
    update();
    emit iconChanged();
}

void BubbleIcon::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
    emit iconChanged();
}

void BubbleIcon::setMirrored(bool m)
{
    if (m == m_mirrored)
        return;
    m_mirrored = m;
    update();
    emit iconChanged();
}

void BubbleIcon::paint(QPainter *p)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    // Centres the largest square that fits and makes it 24 units wide: a 48 x 32 item has side 32
    // and moves 8 right. Strokes scale too, so the pen of 2 is about 2.7 pixels there.
    p->translate((width() - side) / 2, (height() - side) / 2);
    p->scale(side / 24.0, side / 24.0);
    if (m_mirrored) {
        // Maps x to 24 - x. The shift has to come before the flip, or the drawing would land left
        // of the square. The chevron's tip at 16 goes to 8 and points left.
        p->translate(24, 0);
        p->scale(-1, 1);
    }
    QPen pen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Fills a shape without an outline, then restores the stroke pen and empty brush, which the
    // speaker needs for the waves drawn after its body.
    const auto fillPath = [&](const QPainterPath &path) {
        p->setPen(Qt::NoPen);
        p->setBrush(m_color);
        p->drawPath(path);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
    };
    QPainterPath path;
    switch (m_glyph) {
    case Phone:
        path.moveTo(6.5, 3.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(11, 8);
        path.lineTo(8.8, 9.6);
        path.cubicTo(9.9, 12, 12, 14.1, 14.4, 15.2);
        path.lineTo(16, 13);
        path.lineTo(20.5, 14.5);
        path.lineTo(20.5, 17.5);
        path.cubicTo(20.5, 19.2, 19.2, 20.5, 17.5, 20.5);
        path.cubicTo(10, 20.5, 3.5, 14, 3.5, 6.5);
        path.cubicTo(3.5, 4.8, 4.8, 3.5, 6.5, 3.5);
        p->drawPath(path);
        break;
    case VideoCamera:
        p->drawRoundedRect(QRectF(2.5, 6, 13, 12), 2, 2);
        path.moveTo(15.5, 10.5);
        path.lineTo(21.5, 7);
        path.lineTo(21.5, 17);
        path.lineTo(15.5, 13.5);
        p->drawPath(path);
        break;
    case Lock:
        p->drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7.5);
        path.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        path.lineTo(16, 10.5);
        p->drawPath(path);
        break;
    case Clock:
        p->drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p->drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case Error:
        path.addEllipse(QPointF(12, 12), 9.5, 9.5);
        fillPath(path);
        // White on the filled disc, so only the disc takes the icon's colour. The round cap turns
        // the single point below into a dot.
        p->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(QPointF(12, 7), QPointF(12, 13));
        p->drawPoint(QPointF(12, 16.8));
        break;
    case Tick:
        p->drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case DoubleTick:
        p->drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(7, 17.5), QPointF(16.5, 7)}));
        // The same tick 5.5 further right, its left arm cut to a stub so that it doesn't cross the
        // first one.
        p->drawPolyline(QPolygonF({QPointF(11.5, 16.5), QPointF(12.5, 17.5), QPointF(22, 7)}));
        break;
    case Speaker0:
    case Speaker1:
    case Speaker2:
        path.moveTo(3.5, 9);
        path.lineTo(7.5, 9);
        path.lineTo(12, 5);
        path.lineTo(12, 19);
        path.lineTo(7.5, 15);
        path.lineTo(3.5, 15);
        path.closeSubpath();
        fillPath(path);
        // drawArc counts in sixteenths of a degree, so each wave spans -60 to 60 degrees. Speaker0
        // has none, Speaker1 the inner one, Speaker2 both.
        if (m_glyph != Speaker0)
            p->drawArc(QRectF(10, 8.5, 7, 7), -60 * 16, 120 * 16);
        if (m_glyph == Speaker2)
            p->drawArc(QRectF(8.5, 4.5, 13, 15), -60 * 16, 120 * 16);
        break;
    case Play:
        path.moveTo(8, 5);
        path.lineTo(19, 12);
        path.lineTo(8, 19);
        path.closeSubpath();
        fillPath(path);
        break;
    case FileDoc:
        path.moveTo(6, 2.5);
        path.lineTo(14, 2.5);
        path.lineTo(19, 7.5);
        path.lineTo(19, 21.5);
        path.lineTo(6, 21.5);
        path.closeSubpath();
        p->drawPath(path);
        p->drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
        p->drawLine(QPointF(9, 13), QPointF(16, 13));
        p->drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    case ImageOff:
    case BrokenImage:
        p->drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p->drawPolyline(QPolygonF({QPointF(3, 16), QPointF(8.5, 11), QPointF(13, 15), QPointF(16, 12.5), QPointF(21, 17)}));
        if (m_glyph == ImageOff)
            p->drawLine(QPointF(3, 3), QPointF(21, 21));
        else
            p->drawPolyline(QPolygonF({QPointF(12, 4), QPointF(10, 8), QPointF(13, 10), QPointF(11, 13)}));
        break;
    case Person:
        p->drawEllipse(QPointF(12, 8), 4, 4);
        path.moveTo(4.5, 20.5);
        path.cubicTo(4.5, 15.5, 8, 13.5, 12, 13.5);
        path.cubicTo(16, 13.5, 19.5, 15.5, 19.5, 20.5);
        p->drawPath(path);
        break;
    case Article:
        p->drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        for (qreal y : {8.0, 12.0, 16.0})
            p->drawLine(QPointF(8, y), QPointF(16, y));
        break;
    case Apps:
        for (qreal x : {4.0, 13.5})
            for (qreal y : {4.0, 13.5})
                p->drawRoundedRect(QRectF(x, y, 6.5, 6.5), 1.5, 1.5);
        break;
    case Globe:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawEllipse(QPointF(12, 12), 4, 9);
        p->drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case Chain:
        p->drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
        p->drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
        break;
    case OpenNew:
        p->drawPolyline(QPolygonF({QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
        p->drawLine(QPointF(11, 13), QPointF(20, 4));
        p->drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
        break;
    case Chevron:
        p->drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case Copy:
        p->drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        // Nothing is filled, so a whole rear sheet would show through the front one; only its
        // uncovered edges are drawn.
        p->drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(16, 3), QPointF(16, 5)}));
        break;
    }
}

RedEnvelope::RedEnvelope(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RedEnvelope::paint(QPainter *p)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    p->translate((width() - side) / 2, (height() - side) / 2);
    p->scale(side / 40.0, side / 40.0);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0xE5, 0x3B, 0x2F));
    p->drawRoundedRect(QRectF(6, 2, 28, 36), 4, 4);
    QPainterPath flap;
    flap.moveTo(6, 6);
    // The control point at y 20 pulls the curve only down to 13 in the middle (6 / 4 + 20 / 2 + 6
    // / 4), so the seal, from 9 to 19, sits across the flap's edge and must be drawn last.
    flap.quadTo(20, 20, 34, 6);
    flap.lineTo(34, 4);
    flap.quadTo(34, 2, 30, 2);
    flap.lineTo(10, 2);
    flap.quadTo(6, 2, 6, 4);
    flap.closeSubpath();
    p->setBrush(QColor(0xC9, 0x2A, 0x20));
    p->drawPath(flap);
    p->setBrush(QColor(0xFF, 0xD2, 0x6A));
    p->drawEllipse(QPointF(20, 14), 5, 5);
}

} // namespace velmora
