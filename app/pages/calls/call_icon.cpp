/*
 * Paints one call glyph as vector shapes, scaled to whatever size the item has. The setters store
 * a changed value, emit the one shared notify signal and request a repaint; paint then centres a
 * square drawing area, sets a round-capped pen and picks the shapes by glyph number. Solid parts
 * are built as paths and filled without an outline, while thin parts are stroked with the pen that
 * paint has set. The helpers above the class use the same 24-unit coordinates, so they draw
 * correctly only after paint has applied its transform.
 */
#include "pages/calls/call_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

// The corner radius of 3 is half the width of 6, which turns both ends of the capsule into half
// circles.
QPainterPath micShape()
{
    QPainterPath p;
    p.addRoundedRect(QRectF(9, 2.5, 6, 11), 3, 3);
    return p;
}

// Strokes with the painter's current pen, so the pen must be set beforehand. The two curves meet
// at (12, 17.5), exactly where the stem begins; move one and the other has to follow.
void micStand(QPainter &p)
{
    QPainterPath arc;
    arc.moveTo(5.5, 11);
    arc.cubicTo(5.5, 15, 8.5, 17.5, 12, 17.5);
    arc.cubicTo(15.5, 17.5, 18.5, 15, 18.5, 11);
    p.drawPath(arc);
    p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
    p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
}

// The body ends at x = 15.5 and the lens starts at 16.5. Because the shape is filled without an
// outline, that one-unit gap stays visible between them.
QPainterPath cameraBody()
{
    QPainterPath p;
    p.addRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
    QPainterPath lens;
    lens.moveTo(16.5, 10.5);
    lens.lineTo(21.5, 7.5);
    lens.lineTo(21.5, 16.5);
    lens.lineTo(16.5, 13.5);
    lens.closeSubpath();
    return p.united(lens);
}

// The handset: two ear pieces joined by a curved grip.
QPainterPath handset()
{
    QPainterPath p;
    p.moveTo(6.6, 3.5);
    p.lineTo(9.4, 3.5);
    p.lineTo(10.6, 8.2);
    p.lineTo(8.4, 10.1);
    p.cubicTo(9.5, 12.4, 11.6, 14.5, 13.9, 15.6);
    p.lineTo(15.8, 13.4);
    p.lineTo(20.5, 14.6);
    p.lineTo(20.5, 17.4);
    p.cubicTo(20.5, 19.2, 19.2, 20.5, 17.4, 20.5);
    p.cubicTo(10, 20.5, 3.5, 14, 3.5, 6.6);
    p.cubicTo(3.5, 4.8, 4.8, 3.5, 6.6, 3.5);
    p.closeSubpath();
    return p;
}

// Runs corner to corner with a margin of 3.5 units on each side. It is drawn after the glyph it
// crosses out, with the same pen.
void slash(QPainter &p)
{
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
}

} // namespace

CallIcon::CallIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void CallIcon::setGlyph(int g)
{
    if (g == m_glyph)
        return;
    m_glyph = g;
    emit iconChanged();
    update();
}

void CallIcon::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    emit iconChanged();
    update();
}

void CallIcon::setSize(qreal s)
{
    // An unchanged size returns early, so a rebinding to the same value causes no layout pass or
    // repaint.
    if (qFuzzyCompare(s, m_size))
        return;
    m_size = s;
    // Only the implicit size follows this property. paint works from the real width and height, so
    // an item stretched by its parent draws a larger glyph.
    setImplicitSize(s, s);
    emit iconChanged();
    update();
}

void CallIcon::paint(QPainter *painter)
{
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The move comes before the scaling, so the offset is in item units. An item of 48 × 30 gives
    // side 30, an offset of (9, 0) and a scale of 1.25.
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 24, side / 24);
    // The pen width is in glyph units and grows with the icon: 2 units become 4 in a 48-unit item.
    QPen pen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Saving and restoring brings back the stroke pen and the empty brush, which the lines and
    // arcs drawn after a fill depend on.
    const auto fill = [&](const QPainterPath &path) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawPath(path);
        p.restore();
    };
    switch (m_glyph) {
    case Mic:
        fill(micShape());
        micStand(p);
        break;
    case MicOff:
        fill(micShape());
        micStand(p);
        slash(p);
        break;
    case Videocam:
        fill(cameraBody());
        break;
    case VideocamOff:
        fill(cameraBody());
        slash(p);
        break;
    case CameraSwitch: {
        p.drawRoundedRect(QRectF(2.5, 5.5, 19, 14), 2.5, 2.5);
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock. The arcs
        // cover 30° to 180° and 210° to 360°, which leaves two gaps of 30° in the ring.
        p.drawArc(QRectF(7.5, 8, 9, 9), 30 * 16, 150 * 16);
        p.drawArc(QRectF(7.5, 8, 9, 9), 210 * 16, 150 * 16);
        fill([] {
            QPainterPath a;
            a.moveTo(17.5, 10);
            a.lineTo(15, 13);
            a.lineTo(19.5, 13);
            a.closeSubpath();
            return a;
        }());
        break;
    }
    case ScreenShare:
        p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 2, 2);
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        p.drawLine(QPointF(12, 14), QPointF(12, 8));
        p.drawLine(QPointF(9.2, 10.6), QPointF(12, 7.8));
        p.drawLine(QPointF(14.8, 10.6), QPointF(12, 7.8));
        break;
    case VolumeUp: {
        QPainterPath s;
        s.moveTo(3, 9);
        s.lineTo(7, 9);
        s.lineTo(12, 4.5);
        s.lineTo(12, 19.5);
        s.lineTo(7, 15);
        s.lineTo(3, 15);
        s.closeSubpath();
        fill(s);
        // Both waves span -60° to 60°, the right-hand side of their ellipses, and are centred on y
        // = 12 like the speaker body.
        p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(10, 4.5, 10, 15), -60 * 16, 120 * 16);
        break;
    }
    case Phone:
        fill(handset());
        break;
    case CallEnd: {
        // The handset laid down: a wide arch with its two ends.
        QPainterPath h;
        h.moveTo(2.5, 14.5);
        h.cubicTo(2.5, 10.5, 7, 8.5, 12, 8.5);
        h.cubicTo(17, 8.5, 21.5, 10.5, 21.5, 14.5);
        h.lineTo(21.5, 15.5);
        h.lineTo(17, 16.5);
        h.lineTo(16, 13);
        h.cubicTo(13.4, 12.2, 10.6, 12.2, 8, 13);
        h.lineTo(7, 16.5);
        h.lineTo(2.5, 15.5);
        h.closeSubpath();
        fill(h);
        break;
    }
    case CloseFullscreen:
        // Each diagonal ends at an inner point, (10, 14) or (14, 10), and the two short lines
        // there form an arrowhead pointing to the middle.
        p.drawLine(QPointF(4, 20), QPointF(10, 14));
        p.drawLine(QPointF(10, 14), QPointF(10, 18.5));
        p.drawLine(QPointF(10, 14), QPointF(5.5, 14));
        p.drawLine(QPointF(20, 4), QPointF(14, 10));
        p.drawLine(QPointF(14, 10), QPointF(14, 5.5));
        p.drawLine(QPointF(14, 10), QPointF(18.5, 10));
        break;
    case Close:
        pen.setWidthF(2.4);
        // The painter holds its own copy of the pen, so the new width counts only once the pen is
        // set again.
        p.setPen(pen);
        p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
        p.drawLine(QPointF(18.5, 5.5), QPointF(5.5, 18.5));
        break;
    // The glyph is a plain int, so None and numbers outside the enum arrive here and leave the
    // item empty.
    default:
        break;
    }
}

} // namespace velmora
