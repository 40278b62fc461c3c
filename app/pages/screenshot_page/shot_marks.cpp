/*
 * Turns pointer drags into marks and paints them, live and for export. A mark begins in startMark,
 * grows through extendMark and is judged by keepsMark when the drag ends. paintShot and exportShot
 * both draw through paintMark in view coordinates, so a mark has the same geometry on screen and
 * in the result; only the painter's transform differs. markArea, frameArea and frameChange tell
 * what to repaint, so their margins must stay at least as wide as what the painting functions
 * draw. Mosaic strokes need the small picture from makeMosaic, which is stretched over the page
 * when painted.
 */
#include "pages/screenshot_page/shot_marks.h"

#include "pages/screenshot_page/shot_png.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace velmora::screenshot {

namespace {

// Used both for the live dim and by dimmedCopy, so a page looks the same whichever way it was
// darkened.
const QColor kDim(0, 0, 0, 0x80);

QPen strokePen(const QColor &color, qreal width, Qt::PenJoinStyle join = Qt::RoundJoin)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, join);
}

void paintBox(QPainter &painter, const BoxMark &box)
{
    const qreal half = box.width / 2;
    // The stroke stays inside the dragged rectangle.
    const QRectF r = box.rect.normalized().adjusted(half, half, -half, -half);
    // A box 10 wide with a stroke of 4 leaves a path 6 wide; one no larger than its stroke in
    // either direction draws nothing.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter.setBrush(Qt::NoBrush);
    if (box.ellipse) {
        painter.setPen(strokePen(box.color, box.width));
        painter.drawEllipse(r);
    } else {
        // The miter join keeps the corners square; strokePen's default would round them.
        painter.setPen(strokePen(box.color, box.width, Qt::MiterJoin));
        painter.drawRect(r);
    }
}

// The mark's position is the top left of a line box 1.25 times the text size high, while drawText
// wants the baseline, so the baseline is worked out from the font's metrics.
void paintText(QPainter &painter, const TextMark &mark)
{
    QFont font = painter.font();
    // Qt takes only whole pixel sizes above zero.
    font.setPixelSize(std::max(1, int(std::lround(mark.size))));
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal ascent = metrics.ascent();
    const qreal descent = metrics.descent();
    const qreal line = 1.25 * mark.size;
    // The extra line height is shared above and below in proportion to ascent and descent.
    const qreal content = ascent + descent;
    // With size 20, ascent 18 and descent 5, the line is 25 and the spare 2 puts 1.57 above, so
    // the baseline is 19.57 below the position. The check avoids dividing by zero for a font
    // without height.
    const qreal baseline =
        mark.position.y() + (content > 0 ? (line - content) * ascent / content : 0) + ascent;
    painter.setFont(font);
    painter.setPen(mark.color);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(QPointF(mark.position.x(), baseline), mark.text);
}

// Paints the stroke as an opaque mask on a separate layer, replaces the mask's colour with the
// mosaic, then puts the layer on the page. Working on a layer keeps the compositing from touching
// what the page already holds.
void paintMosaic(QPainter &painter, const MosaicMark &mark, const QImage *mosaic, QSizeF page)
{
    if (mark.points.isEmpty() || !mosaic || mosaic->isNull())
        return;
    const QPainterPath path = pathThrough(mark.points);
    // A full size of margin is twice the stroke's reach, and it gives a flat or one-point path an
    // area that is not empty.
    QRectF bounds = path.boundingRect().adjusted(-mark.size, -mark.size, mark.size, mark.size);
    bounds = bounds.intersected(QRectF(QPointF(0, 0), page));
    if (painter.hasClipping())
        bounds = bounds.intersected(painter.clipBoundingRect());
    // Limiting the bounds to the page and the current clip keeps the layer small, and a stroke
    // outside them costs no allocation.
    if (bounds.isEmpty())
        return;
    // The layer lives in device pixels, so its blocks land exactly where the page's would.
    const QTransform device = painter.deviceTransform();
    const QRect area = device.mapRect(bounds).toAlignedRect();
    if (area.isEmpty())
        return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn elsewhere.
        QPainter mask(&layer);
        mask.setRenderHint(QPainter::Antialiasing);
        // The shift comes after the device transform: with the area at (300, 200), device pixel
        // (310, 205) lands on layer pixel (10, 5).
        mask.setTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
        mask.strokePath(path, strokePen(Qt::black, mark.size));
        // SourceIn keeps the mask's coverage, including its soft edges, and takes the colour from
        // the mosaic.
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Without smoothing the enlarged pixels stay hard-edged blocks instead of blurring into
        // each other.
        mask.setRenderHint(QPainter::SmoothPixmapTransform, false);
        mask.drawImage(QRectF(QPointF(0, 0), page), *mosaic);
    }
    painter.save();
    // What the device adds after the world transform (the pixel ratio of a window).
    const QTransform extra = painter.worldTransform().inverted() * device;
    // With the world transform cleared only the extra part still applies, so its inverse brings
    // the area back to the same device pixels. At a ratio of 2, an area 200 pixels wide is drawn
    // 100 units wide and fills 200 pixels again, without resampling.
    painter.setWorldTransform(QTransform());
    painter.drawImage(extra.inverted().mapRect(QRectF(area)), layer);
    painter.restore();
}

void paintMark(QPainter &painter, const ShotMark &mark, const QImage *mosaic, QSizeF page)
{
    std::visit(
        [&](const auto &m) {
            using M = std::decay_t<decltype(m)>;
            // The branches must be constexpr because each uses members that other mark types lack.
            // The last one takes whatever is left, now only BoxMark, so a new mark type needs its
            // own branch before it.
            if constexpr (std::is_same_v<M, TextMark>) {
                paintText(painter, m);
            } else if constexpr (std::is_same_v<M, MosaicMark>) {
                paintMosaic(painter, m, mosaic, page);
            } else if constexpr (std::is_same_v<M, PenMark>) {
                if (!m.points.isEmpty())
                    painter.strokePath(pathThrough(m.points), strokePen(m.color, m.width));
            } else if constexpr (std::is_same_v<M, ArrowMark>) {
                paintArrow(painter, m.start, m.end, m.color, m.width);
            } else {
                paintBox(painter, m);
            }
        },
        mark);
}

} // namespace

const ShotSize &shotSize(int sizeIndex)
{
    static const std::array<ShotSize, 3> sizes{{{2, 12, 16, 6}, {4, 20, 22, 10}, {6, 32, 30, 14}}};
    // An index outside the table takes the nearest row: -1 gives the first, 7 the last. The table
    // is static, so the returned reference stays valid.
    return sizes[std::size_t(std::clamp(sizeIndex, 0, 2))];
}

const std::array<QColor, 6> &shotColors()
{
    // QColor ignores the alpha byte of such a literal and makes the colour opaque.
    static const std::array<QColor, 6> colors{QColor(0xFFF5222D), QColor(0xFFFADB14), QColor(0xFF52C41A),
                                              QColor(0xFF1677FF), QColor(0xFF000000), QColor(0xFFFFFFFF)};
    return colors;
}

// Boxes and arrows start with no extent, so a click without a drag fails keepsMark; pen and mosaic
// strokes already hold one point and survive. Colour and size are copied into the mark, so later
// choices leave it alone.
ShotMark startMark(ShotTool tool, QPointF p, const QColor &color, int sizeIndex)
{
    const ShotSize &size = shotSize(sizeIndex);
    switch (tool) {
    case ShotTool::Rectangle:
    case ShotTool::Ellipse:
        return BoxMark{tool == ShotTool::Ellipse, QRectF(p, QSizeF(0, 0)), color, size.stroke};
    case ShotTool::Arrow:
        return ArrowMark{p, p, color, size.stroke};
    case ShotTool::Pen:
        return PenMark{{p}, color, size.stroke};
    case ShotTool::Mosaic:
        return MosaicMark{{p}, size.mosaic};
    case ShotTool::Text:
        break;
    }
    throw std::logic_error("text is placed, not drawn");
}

// A box is rebuilt from the press point because its normalized rectangle no longer tells which
// corner was pressed. Pressed at (50, 50), a drag to (20, 30) gives a box from (20, 30) to (50,
// 50), and moving on to (80, 90) gives one from (50, 50). A text mark is left unchanged.
void extendMark(ShotMark &mark, QPointF pressPoint, QPointF q)
{
    if (auto *box = std::get_if<BoxMark>(&mark))
        box->rect = QRectF(pressPoint, q).normalized();
    else if (auto *arrow = std::get_if<ArrowMark>(&mark))
        arrow->end = q;
    else if (auto *pen = std::get_if<PenMark>(&mark))
        pen->points.append(q);
    else if (auto *mosaic = std::get_if<MosaicMark>(&mark))
        mosaic->points.append(q);
}

bool keepsMark(const ShotMark &mark)
{
    if (const auto *arrow = std::get_if<ArrowMark>(&mark))
        return QLineF(arrow->start, arrow->end).length() >= 6;
    // A negative width or height would fail here, so the box must be normalized, as extendMark
    // leaves it.
    if (const auto *box = std::get_if<BoxMark>(&mark))
        return box->rect.width() >= 3 && box->rect.height() >= 3;
    // A text mark gives false, as it is not made by dragging.
    return std::holds_alternative<PenMark>(mark) || std::holds_alternative<MosaicMark>(mark);
}

bool isMosaic(const ShotMark &mark)
{
    return std::holds_alternative<MosaicMark>(mark);
}

QPainterPath pathThrough(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    // A lone moveTo strokes nothing; the tiny line with strokePen's round caps shows as a disc as
    // wide as the pen.
    if (points.size() == 1) {
        path.lineTo(points.first() + QPointF(0.01, 0));
        return path;
    }
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

void paintArrow(QPainter &painter, QPointF start, QPointF end, const QColor &color, qreal width)
{
    const QPointF d = end - start;
    const qreal length = std::hypot(d.x(), d.y());
    // Also keeps the division below away from zero.
    if (length < 1)
        return;
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    // With width 4 and length 100 the head is 18 long, the shaft reaches 2.8 to either side at its
    // base and the wings 8.1. An arrow shorter than its head becomes all head, with the base at
    // the start. A change to these factors must be carried into markArea.
    const qreal head = std::min(length, std::max(4.5 * width, 14.0));
    const QPointF base = end - u * head;
    const qreal shaft = std::max(0.7 * width, 1.0);
    const qreal wing = 0.45 * head;
    const QPolygonF polygon{start, base + n * shaft, base + n * wing, end, base - n * wing, base - n * shaft};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(polygon);
    painter.restore();
}

std::array<QPointF, 8> handlePoints(const QRectF &r)
{
    const qreal cx = r.center().x();
    const qreal cy = r.center().y();
    return {QPointF(r.left(), r.top()),    QPointF(cx, r.top()),       QPointF(r.right(), r.top()),
            QPointF(r.right(), cy),        QPointF(r.right(), r.bottom()), QPointF(cx, r.bottom()),
            QPointF(r.left(), r.bottom()), QPointF(r.left(), cy)};
}

QRectF markArea(const ShotMark &mark, bool tail)
{
    // Two more units than the geometry: antialiasing and rounding to whole pixels.
    const auto around = [](const QList<QPointF> &points, qsizetype from, qreal pad) {
        QRectF area;
        // For the tail of a five-point stroke this starts at index 3; with a single point, -1 is
        // raised to 0. Uniting the padded points also covers the straight segment between them.
        for (qsizetype i = std::max<qsizetype>(0, from); i < points.size(); ++i)
            area |= QRectF(points[i], QSizeF(0, 0)).adjusted(-pad, -pad, pad, pad);
        return area;
    };
    return std::visit(
        [tail, &around](const auto &m) -> QRectF {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, TextMark>) {
                return QRectF();
            } else if constexpr (std::is_same_v<M, MosaicMark>) {
                return around(m.points, tail ? m.points.size() - 2 : 0, m.size / 2 + 2);
            } else if constexpr (std::is_same_v<M, PenMark>) {
                return around(m.points, tail ? m.points.size() - 2 : 0, m.width / 2 + 2);
            } else if constexpr (std::is_same_v<M, ArrowMark>) {
                // The head's wings reach 0.45 of its length, at most 4.5 widths or 14, sideways.
                const qreal pad = 0.45 * std::max(4.5 * m.width, 14.0) + m.width + 2;
                return QRectF(m.start, m.end).normalized().adjusted(-pad, -pad, pad, pad);
            } else {
                // The stroke lies inside the rectangle, so this margin exceeds what it needs.
                const qreal pad = m.width + 2;
                return m.rect.normalized().adjusted(-pad, -pad, pad, pad);
            }
        },
        mark);
}

QRectF frameArea(const QRectF &rect)
{
    // The handles reach 3.5 past the frame's edges; the frame's pen 0.75.
    return rect.normalized().adjusted(-6, -6, 6, 6);
}

std::vector<QRectF> frameChange(const QRectF &before, const QRectF &after)
{
    std::vector<QRectF> areas;
    // The ring of each frame: its area less what lies more than its reach inside.
    for (const QRectF &r : {before, after}) {
        const QRectF outer = frameArea(r);
        // Taken from frameArea, so the bands follow its margin: 6 now, giving strips 12 wide, half
        // outside the frame and half inside.
        const qreal reach = (outer.height() - r.normalized().height()) / 2;
        // Capped at half the area so that opposite strips of a small frame meet without crossing:
        // a frame 4 high has an area 16 high and bands of 8.
        const qreal band = std::min(2 * reach, outer.height() / 2);
        const qreal side = std::min(2 * reach, outer.width() / 2);
        areas.push_back(QRectF(outer.left(), outer.top(), outer.width(), band));
        areas.push_back(QRectF(outer.left(), outer.bottom() - band, outer.width(), band));
        areas.push_back(QRectF(outer.left(), outer.top(), side, outer.height()));
        areas.push_back(QRectF(outer.right() - side, outer.top(), side, outer.height()));
    }
    // Whole pixels outward: a pixel that only one of them holds in part lies in that one's ring.
    const QRegion only = QRegion(before.normalized().toAlignedRect()).xored(QRegion(after.normalized().toAlignedRect()));
    // A frame 100 wide moved 10 to the right adds the 10-wide strip it left and the one it
    // entered. If the two are equal, nothing is added.
    for (const QRect &r : only)
        areas.push_back(QRectF(r));
    return areas;
}

// Later marks cover earlier ones. A mosaic stroke shows blocks of the given picture, not of the
// marks beneath, so it hides those.
void paintMarks(QPainter &painter, const std::vector<ShotMark> &marks, const QImage *mosaic, QSizeF page)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShotMark &mark : marks)
        paintMark(painter, mark, mosaic, page);
    painter.restore();
}

// Paints from the bottom up: picture, marks, dim, frame, handles. The frame and handles come last
// so that neither the marks nor the dim covers them.
void paintShot(QPainter &painter, const ShotView &view, QSizeF page)
{
    const QRectF whole(QPointF(0, 0), page);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool hasImage = view.image && !view.image->isNull();
    // The dimmed picture is used only at the same size as the original; otherwise the dim is
    // painted below.
    const bool predimmed = hasImage && view.dimmed && view.dimmed->size() == view.image->size();
    if (predimmed) {
        painter.drawImage(whole, *view.dimmed);
        if (view.rect) {
            // The frame's part of the picture, undimmed; the source rectangle in its pixels.
            const qreal sx = view.image->width() / page.width();
            const qreal sy = view.image->height() / page.height();
            // Cutting the frame to the page keeps the source rectangle within the picture. On a
            // page 1920 wide with a picture 3840 wide, x 100 reads from pixel 200.
            const QRectF r = view.rect->intersected(whole);
            painter.drawImage(r, *view.image, QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy));
        }
    } else if (hasImage) {
        painter.drawImage(whole, *view.image);
    }
    if (!view.rect) {
        // The prepared picture is already dark; filling again would dim it twice.
        if (!predimmed)
            painter.fillRect(whole, kDim);
        painter.restore();
        return;
    }
    const QRectF rect = *view.rect;
    // This inner save confines the clip to the marks: the frame's pen and the handles reach
    // outside the rectangle and would be cut off.
    painter.save();
    // Within what is being painted again: the canvas may paint only a part of itself.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    if (view.marks) {
        for (const ShotMark &mark : *view.marks)
            paintMark(painter, mark, view.mosaic, page);
    }
    // The unfinished mark goes above the finished ones.
    if (view.drawing)
        paintMark(painter, *view.drawing, view.mosaic, page);
    painter.restore();

    if (!predimmed) {
        QPainterPath outside;
        // With the odd-even rule the frame's inside is enclosed twice and stays unfilled, so only
        // the page around it darkens.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(whole);
        outside.addRect(rect);
        painter.fillPath(outside, kDim);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(view.accent, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    if (view.handles) {
        for (const QPointF &p : handlePoints(rect))
            painter.fillRect(QRectF(p - QPointF(3.5, 3.5), QSizeF(7, 7)), view.accent);
    }
    painter.restore();
}

QImage dimmedCopy(const QImage &image)
{
    // Painting happens on the copy, so the caller's picture keeps its brightness.
    QImage dimmed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&dimmed);
    painter.fillRect(dimmed.rect(), kDim);
    return dimmed;
}

int mosaicCell(qreal devicePixelRatio)
{
    // A ratio of 1.25 gives 13; a ratio of 0.25 gives 3, raised to 4.
    return std::max(int(std::lround(devicePixelRatio * 10)), 4);
}

QImage makeMosaic(const QImage &capture, qreal devicePixelRatio)
{
    if (capture.isNull())
        return {};
    const int cell = mosaicCell(devicePixelRatio);
    // Rounded up so that a partial cell at the edge counts: 1925 pixels in cells of 10 give 193.
    const int w = std::max((capture.width() + cell - 1) / cell, 1);
    const int h = std::max((capture.height() + cell - 1) / cell, 1);
    // Smooth scaling blends the pixels of a cell into one colour instead of picking a single
    // pixel.
    return capture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Edges are rounded rather than the size, so selections that share an edge meet without gap or
// overlap. At scale 1.5, edges 1 and 4 become 2 and 6, a width of 4.
QRect cropRect(const QRectF &selection, qreal scale)
{
    const auto edge = [scale](qreal v) { return int(std::round(v * scale)); };
    const int left = edge(selection.left());
    const int top = edge(selection.top());
    return QRect(left, top, edge(selection.right()) - left, edge(selection.bottom()) - top);
}

QByteArray touchedBuffer(qsizetype size)
{
    QByteArray bytes;
    try {
        // Apart from the bytes written below the contents are undefined, so a user must overwrite
        // or clear them.
        bytes = QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return {};
    }
    // One write a page: the system maps it now rather than on the first stroke of the export.
    char *data = bytes.data();
    for (qsizetype at = 0; at < size; at += 4096)
        data[at] = 0;
    return bytes;
}

ExportedShot exportShot(const QImage &capture, QSizeF page, const QRectF &selection,
                        const std::vector<ShotMark> &marks, const QImage *mosaic, QByteArray buffer)
{
    ExportedShot out;
    if (capture.isNull() || page.width() <= 0 || page.height() <= 0)
        return out;
    // The scale comes from the width alone; the height is compared with it further down.
    const qreal scale = capture.width() / page.width();
    const QRect crop = cropRect(selection, scale);
    // A selection that rounds to nothing still yields one pixel.
    const int width = std::max(crop.width(), 1);
    const int height = std::max(crop.height(), 1);
    // Painted straight into the bytes the result keeps: a full-screen copy costs more than the
    // encoding. Bytes made earlier are used when they are this picture's alone and large enough.
    const qsizetype size = qsizetype(width) * height * 4;
    QByteArray rgba = std::move(buffer);
    // Shared bytes are refused because writing to them would first copy them. Shrinking a larger
    // buffer keeps the pages already touched.
    if (rgba.isDetached() && rgba.size() >= size) {
        rgba.resize(size);
    } else {
        // The unsuitable buffer is let go first, so this function does not hold it alongside the
        // new one.
        rgba = QByteArray();
        try {
            rgba = QByteArray(size, Qt::Uninitialized);
        } catch (const std::bad_alloc &) {
            return out;
        }
    }
    // The picture only borrows these bytes, so they must not be resized, shared or released while
    // it is in use.
    QImage picture(reinterpret_cast<uchar *>(rgba.data()), width, height, qsizetype(width) * 4,
                   QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return out;
    // Where the capture covers the whole picture it is copied over what the bytes held;
    // elsewhere the uncovered part stays transparent.
    const bool covered = QRect(QPoint(0, 0), capture.size()).contains(QRect(crop.topLeft(), QSize(width, height))) &&
                         std::abs(page.height() * scale - capture.height()) < 1e-6;
    // A page of 1920 x 1080 with a capture of 2880 x 1620 has scale 1.5 both ways, so a crop
    // inside the capture needs no clearing.
    if (!covered)
        picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.scale(scale, scale);
        // The offset is in view units because the scale is already set. Using the rounded crop
        // edge puts the capture's pixels on whole pixels: at scale 1.5, a left edge of 2 shifts by
        // 1.333 units, which is 2 pixels.
        painter.translate(-crop.left() / scale, -crop.top() / scale);
        // The picture's own bounds are the selection taken to whole pixels: nothing outside it
        // is drawn.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Source replaces old bytes, alpha included; the default mode would blend a translucent
        // capture with leftovers.
        if (covered)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(QPointF(0, 0), page), capture);
        // Marks must blend again, or their soft edges would replace the capture with transparency.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintMarks(painter, marks, mosaic, page);
    }
    out.width = width;
    out.height = height;
    // Made straight RGBA in place while it is encoded (Qt would convert a picture over outside
    // bytes into a copy); rows of width x 4 bytes need no padding.
    out.png = straightenAndEncodePng(reinterpret_cast<uchar *>(rgba.data()), width, height);
    // Moved only after encoding, which works on these bytes and leaves them as straight RGBA for
    // the result.
    out.rgba = std::move(rgba);
    return out;
}

} // namespace velmora::screenshot
