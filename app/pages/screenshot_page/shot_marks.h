#pragma once

// The screenshot editor's marks and their drawing: once live over the frozen picture, once
// more at the picture's full resolution for the result. Marks are in view coordinates.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace velmora::screenshot {

enum class ShotTool { Rectangle, Ellipse, Arrow, Pen, Mosaic, Text };

struct BoxMark {
    bool ellipse = false;
    QRectF rect;
    QColor color;
    qreal width = 0;
};
struct ArrowMark {
    QPointF start;
    QPointF end;
    QColor color;
    qreal width = 0;
};
struct PenMark {
    QList<QPointF> points;
    QColor color;
    qreal width = 0;
};
struct MosaicMark {
    QList<QPointF> points;
    qreal size = 0;
};
struct TextMark {
    QPointF position;
    QString text;
    QColor color;
    qreal size = 0;
};
using ShotMark = std::variant<BoxMark, ArrowMark, PenMark, MosaicMark, TextMark>;

// One row of the size table, in view units.
struct ShotSize {
    qreal stroke;
    qreal mosaic;
    qreal text;
    qreal dot;
};
const ShotSize &shotSize(int sizeIndex);
// The toolbar's colours, in order.
const std::array<QColor, 6> &shotColors();

// A mark of the tool started at `p`; the text tool throws std::logic_error ("text is placed,
// not drawn").
ShotMark startMark(ShotTool tool, QPointF p, const QColor &color, int sizeIndex);
// Extends the mark being drawn to `q` (already limited to the selection).
void extendMark(ShotMark &mark, QPointF pressPoint, QPointF q);
// Whether a drawn mark stays when the pointer goes up: strokes always, an arrow 6 or longer,
// a box at least 3 by 3.
bool keepsMark(const ShotMark &mark);
bool isMosaic(const ShotMark &mark);

// Straight lines through the points; one point becomes a line 0.01 long, so a click leaves a dot.
QPainterPath pathThrough(const QList<QPointF> &points);
// A filled arrow: a thin wedge from `start` widening into a head at `end`.
void paintArrow(QPainter &painter, QPointF start, QPointF end, const QColor &color, qreal width);
// Top-left, top middle, top-right, right middle, bottom-right, bottom middle, bottom-left,
// left middle.
std::array<QPointF, 8> handlePoints(const QRectF &rect);

// Where a mark draws, in view units, with room for antialiasing; with `tail`, only where the
// last step of a pen or mosaic stroke draws. Empty for text (whose extent needs its font).
QRectF markArea(const ShotMark &mark, bool tail = false);
// Where the frame of `rect` and its handles draw.
QRectF frameArea(const QRectF &rect);
// What a frame moved or resized from `before` to `after` paints again: the two frames with
// their handles, and what only one of them holds. Inside both (no marks then) nothing changes.
std::vector<QRectF> frameChange(const QRectF &before, const QRectF &after);

// Draws the marks in order; mosaic strokes uncover `mosaic` stretched over the page and draw
// nothing without it.
void paintMarks(QPainter &painter, const std::vector<ShotMark> &marks, const QImage *mosaic, QSizeF page);

// The live view: the picture, the marks inside the frame, the page dimmed outside it, the
// frame and its handles. Without a frame the whole page is dimmed.
struct ShotView {
    const QImage *image = nullptr;
    // The same picture already dimmed, when the caller keeps one: the page outside the frame
    // is then copied from it instead of being darkened on every frame.
    const QImage *dimmed = nullptr;
    const QImage *mosaic = nullptr;
    std::optional<QRectF> rect;
    const std::vector<ShotMark> *marks = nullptr;
    const ShotMark *drawing = nullptr;
    bool handles = false;
    QColor accent;
};
void paintShot(QPainter &painter, const ShotView &view, QSizeF page);
// The picture under the live view's dim (#80000000), for ShotView::dimmed.
QImage dimmedCopy(const QImage &image);

// Mosaic cells in image pixels for a device pixel ratio: about 10 view units, at least 4.
int mosaicCell(qreal devicePixelRatio);
// The capture shrunk to one pixel a cell (at least 1 x 1).
QImage makeMosaic(const QImage &capture, qreal devicePixelRatio);

// The crop in image pixels: each edge times `scale`, halves away from zero.
QRect cropRect(const QRectF &selection, qreal scale);

struct ExportedShot {
    QByteArray png;
    QByteArray rgba;
    int width = 0;
    int height = 0;
};
// The selection at the capture's resolution with the marks, as PNG and as straight RGBA.
// Safe on a worker thread; either encoding may come back empty. The picture is painted into
// `buffer` when it is unshared and large enough (see touchedBuffer), else into fresh bytes.
ExportedShot exportShot(const QImage &capture, QSizeF page, const QRectF &selection,
                        const std::vector<ShotMark> &marks, const QImage *mosaic, QByteArray buffer = {});
// `size` bytes with every page written once, so that painting into them later meets no
// first-touch faults; empty when they cannot be had.
QByteArray touchedBuffer(qsizetype size);

} // namespace velmora::screenshot
