/*
 * Draws one of a fixed set of glyphs as vector paths, coloured and scaled to the item. The setters
 * store a changed value, ask for a repaint and emit the shared iconChanged. The paint step maps a
 * 24-unit box onto the largest centred square of the item, so the coordinates below are box units.
 * Simple glyphs are stroked directly; the destination glyphs take their geometry from helper
 * functions, so that an outlined glyph and its filled twin share one shape.
 */
#include "kestrio_ui/icon.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

// The destination glyphs: their shapes, and the strokes that stay lines when filled.
struct DestinationShape {
    QPainterPath shape;
    QPainterPath lines;
};

QPainterPath circle(QPointF centre, qreal r)
{
    QPainterPath p;
    p.addEllipse(centre, r, r);
    return p;
}

// Head over shoulders: a disc and a dome whose flat side stands on `base`.
QPainterPath bust(QPointF head, qreal r, qreal left, qreal right, qreal top, qreal base)
{
    // Head and dome are two subpaths of one path, which fills by the odd-even rule, so they must
    // not overlap or the overlap becomes a hole. For Person the head ends at 7.5 + 4 = 11.5 and
    // the dome starts at 14.
    QPainterPath p = circle(head, r);
    const qreal mid = (left + right) / 2;
    // How far the dome's crown runs level to each side of the middle. For Person, 16 wide around
    // 12, that is 4.64, so the control points sit at x 7.36 and 16.64.
    const qreal reach = (right - left) * 0.29;
    p.moveTo(left, base);
    p.cubicTo(left, top + (base - top) * 0.37, mid - reach, top, mid, top);
    p.cubicTo(mid + reach, top, right, top + (base - top) * 0.37, right, base);
    p.closeSubpath();
    return p;
}

DestinationShape destinationShape(QelIcon::Glyph g)
{
    DestinationShape d;
    switch (g) {
    case QelIcon::Explore:
    case QelIcon::ExploreFilled:
        d.shape = circle({12, 12}, 9);
        break;
    case QelIcon::Chat:
    case QelIcon::ChatFilled: {
        d.shape.addRoundedRect(QRectF(2.5, 4.5, 19, 13), 2.5, 2.5);
        QPainterPath tail;
        tail.moveTo(10.5, 17.4);
        tail.lineTo(6.5, 21);
        tail.lineTo(6.5, 17.4);
        tail.closeSubpath();
        // The tail starts at 17.4, just inside the bubble that ends at 17.5. Uniting them removes
        // the shared edges, which would otherwise show as a seam when outlined.
        d.shape = d.shape.united(tail);
        break;
    }
    case QelIcon::People:
    case QelIcon::PeopleFilled:
        d.shape = bust({9, 7.9}, 3.4, 2.5, 15.5, 13.6, 19.5).united(circle({16.6, 8.7}, 2.7));
        // The second figure's shoulder is an open stroke. It stays out of the shape because a
        // brush would close it and fill it in.
        d.lines.moveTo(17.2, 13.3);
        d.lines.cubicTo(19.8, 13.6, 21.5, 15.6, 21.5, 18.6);
        d.lines.lineTo(17.6, 18.6);
        break;
    case QelIcon::Person:
    case QelIcon::PersonFilled:
        d.shape = bust({12, 7.5}, 4, 4, 20, 14, 20.5);
        break;
    default:
        break;
    }
    return d;
}

QPainterPath compassNeedle()
{
    // The four points mirror each other through the centre (12, 12): 15.2, 8.8 faces 8.8, 15.2.
    // Move them in pairs to keep the needle centred.
    QPainterPath p;
    p.moveTo(15.2, 8.8);
    p.lineTo(10.7, 10.7);
    p.lineTo(8.8, 15.2);
    p.lineTo(13.3, 13.3);
    p.closeSubpath();
    return p;
}

} // namespace

QelIcon::QelIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

void QelIcon::setGlyph(Glyph g)
{
    if (g == m_glyph)
        return;
    m_glyph = g;
    update();
    emit iconChanged();
}

void QelIcon::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
    emit iconChanged();
}

void QelIcon::setSize(qreal s)
{
    if (qFuzzyCompare(s, m_size))
        return;
    m_size = s;
    // Only the implicit size follows; an explicit width or height on the item still wins, and
    // painting goes by the actual size.
    setImplicitSize(s, s);
    update();
    emit iconChanged();
}

void QelIcon::paint(QPainter *p)
{
    if (m_glyph == None)
        return;
    const qreal side = std::min(width(), height());
    p->setRenderHint(QPainter::Antialiasing);
    // Translated before scaling, so the offset is in item pixels. A 40 by 24 item gets side 24, an
    // offset of 8 and scale 1.
    p->translate((width() - side) / 2, (height() - side) / 2);
    p->scale(side / 24, side / 24);
    // The pen width is in box units too, so it grows with the glyph: at a side of 48 it is 4
    // pixels.
    QPen pen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    switch (m_glyph) {
    case None:
        break;
    case ChevronRight:
        p->drawPolyline(QPolygonF({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
        break;
    case ChevronLeft:
        p->drawPolyline(QPolygonF({{14.5, 6}, {8.5, 12}, {14.5, 18}}));
        break;
    case Check:
        pen.setWidthF(2.4);
        // The painter keeps its own copy of the pen, so a new width counts only once the pen is
        // set again.
        p->setPen(pen);
        p->drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
        break;
    case CheckCircle:
    case Cancel:
    case Error: {
        // A filled disc with its mark cut out, so the mark shows what lies below.
        p->setPen(Qt::NoPen);
        p->setBrush(m_color);
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        // Subtraction works on areas, so the mark's lines are first widened into an outline 2.2
        // units thick.
        QPainterPathStroker stroker;
        stroker.setWidth(2.2);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath mark;
        if (m_glyph == CheckCircle) {
            mark.moveTo(7.5, 12.3);
            mark.lineTo(10.6, 15.3);
            mark.lineTo(16.5, 9);
        } else if (m_glyph == Cancel) {
            mark.moveTo(8.5, 8.5);
            mark.lineTo(15.5, 15.5);
            mark.moveTo(15.5, 8.5);
            mark.lineTo(8.5, 15.5);
        } else {
            mark.moveTo(12, 7);
            mark.lineTo(12, 13);
            mark.moveTo(12, 16.6);
            mark.lineTo(12, 16.7);
        }
        p->drawPath(disc.subtracted(stroker.createStroke(mark)));
        break;
    }
    case Close:
        p->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case Search:
        p->drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p->drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case Visibility:
    case VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // A quadratic curve reaches only halfway to its control point: the upper lid peaks at
        // 7.25, not 2.5, and the lower one at 16.75.
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        p->drawPath(eye);
        p->drawEllipse(QPointF(12, 12), 3, 3);
        if (m_glyph == VisibilityOff)
            p->drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case More:
        p->setPen(Qt::NoPen);
        p->setBrush(m_color);
        for (qreal x : {5.0, 12.0, 19.0})
            p->drawEllipse(QPointF(x, 12), 1.8, 1.8);
        break;
    case Explore:
    case ExploreFilled:
    case Chat:
    case ChatFilled:
    case People:
    case PeopleFilled:
    case Person:
    case PersonFilled: {
        const bool filled = m_glyph == ExploreFilled || m_glyph == ChatFilled || m_glyph == PeopleFilled ||
                            m_glyph == PersonFilled;
        const DestinationShape d = destinationShape(m_glyph);
        pen.setWidthF(1.7);
        p->setPen(pen);
        if (m_glyph == Explore) {
            // Outlined: the ring and the needle as lines, nothing filled.
            p->drawPath(d.shape);
            p->drawPath(compassNeedle());
        } else if (m_glyph == ExploreFilled) {
            // The needle cut out of the disc, so it shows what lies below.
            p->setPen(Qt::NoPen);
            p->setBrush(m_color);
            // This disc has no pen, so its radius takes in half the stroke of the outlined ring, 9
            // + 1.7 / 2 = 9.85, and both variants end at the same edge.
            QPainterPath disc = circle({12, 12}, 9.85);
            p->drawPath(disc.subtracted(compassNeedle()));
        } else {
            // The pen stays on when filled, so both variants have the same outer edge.
            p->setBrush(filled ? QBrush(m_color) : QBrush(Qt::NoBrush));
            p->drawPath(d.shape);
        }
        // Pen and brush are set again because the branches above may have dropped the pen or left
        // a fill, which would flood the open strokes.
        p->setBrush(Qt::NoBrush);
        p->setPen(pen);
        p->drawPath(d.lines);
        break;
    }
    case FolderUpload: {
        pen.setWidthF(1.7);
        p->setPen(pen);
        QPainterPath folder;
        folder.moveTo(3, 18.5);
        folder.lineTo(3, 6.5);
        folder.quadTo(3, 5, 4.5, 5);
        folder.lineTo(9, 5);
        folder.lineTo(11, 7);
        folder.lineTo(19.5, 7);
        folder.quadTo(21, 7, 21, 8.5);
        folder.lineTo(21, 18.5);
        folder.quadTo(21, 20, 19.5, 20);
        folder.lineTo(4.5, 20);
        folder.quadTo(3, 20, 3, 18.5);
        folder.closeSubpath();
        p->drawPath(folder);
        p->drawLine(QPointF(12, 17), QPointF(12, 10.5));
        p->drawPolyline(QPolygonF({{9, 13}, {12, 10}, {15, 13}}));
        break;
    }
    }
}

} // namespace velmora
