/*
 * Draws rounded shapes, surfaces with shadows, and a glow of three colours. An outline is computed
 * as a list of points and turned into a path, which fills, borders and shadow copies all use. A
 * shape paints its path directly, while a surface is drawn into a picture that is uploaded as a
 * texture and, when large enough, cut into nine pieces, so that surfaces of different sizes but
 * one look share a cached picture. Setters of shapes and surfaces store a value that differs, then
 * schedule a redraw and emit one common signal.
 */
#include "kestrio_ui/qel_shape.h"

#include "kestrio_ui/theme_values.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

// Steps per rounded corner: 14 steps give 15 points, so four rounded corners make an outline of 60
// points.
constexpr int kCornerSegments = 14;
// Exponent of the superellipse quadrant; matches a circular corner of radius/2.15 at 45°.
constexpr double kSuperellipse = 5.0;

} // namespace

QelShape::QelShape(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QelShape::changed()
{
    update();
    emit shapeChanged();
}

void QelShape::setRadius(qreal r)
{
    if (qFuzzyCompare(r, m_radius))
        return;
    m_radius = r;
    changed();
}

void QelShape::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    changed();
}

void QelShape::setBorderColor(const QColor &c)
{
    if (c == m_borderColor)
        return;
    m_borderColor = c;
    changed();
}

void QelShape::setBorderWidth(qreal w)
{
    if (qFuzzyCompare(w, m_borderWidth))
        return;
    m_borderWidth = w;
    changed();
}

void QelShape::setContinuous(bool on)
{
    if (on == m_continuous)
        return;
    m_continuous = on;
    changed();
}

void QelShape::setTopOnly(bool on)
{
    if (on == m_topOnly)
        return;
    m_topOnly = on;
    changed();
}

void QelShape::setGradientColors(const QVariantList &colors)
{
    if (colors == m_gradient)
        return;
    m_gradient = colors;
    changed();
}

void QelShape::setGradientKind(GradientKind kind)
{
    if (kind == m_gradientKind)
        return;
    m_gradientKind = kind;
    changed();
}

// Returns the points clockwise, beginning where the left edge meets the top-left corner. The edges
// between corners need no points of their own, since joining the last point of one corner to the
// first of the next draws them. A square corner adds a single point. The result is empty when the
// inset leaves no area, and callers must allow for that.
std::vector<QPointF> QelShape::outline(const QRectF &rect, qreal radius, bool continuous, bool topOnly,
                                       qreal inset)
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    std::vector<QPointF> pts;
    if (r.width() <= 0 || r.height() <= 0)
        return pts;
    // The corner shrinks with the inset, so an inner line keeps its distance from the outer one,
    // and it stops at half the shorter side so that corners never overlap. An extent of 20 with
    // inset 1 in a 30 by 100 box gives 19, cut to 14 because 28 is left of the width.
    const qreal extent =
        std::clamp(cornerExtent(radius, continuous) - inset, 0.0, std::min(r.width(), r.height()) / 2);
    // Corner order: top-left, top-right, bottom-right, bottom-left; each with its centre and quadrant.
    const QPointF centres[4] = {{r.left() + extent, r.top() + extent},
                                {r.right() - extent, r.top() + extent},
                                {r.right() - extent, r.bottom() - extent},
                                {r.left() + extent, r.bottom() - extent}};
    const int signX[4] = {-1, 1, 1, -1};
    const int signY[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c) {
        // Corners 0 and 1 are the top ones; with topOnly the other two stay square.
        const bool rounded = extent > 0 && (!topOnly || c < 2);
        if (!rounded) {
            const QPointF corner = c == 0   ? r.topLeft()
                                   : c == 1 ? r.topRight()
                                   : c == 2 ? r.bottomRight()
                                            : r.bottomLeft();
            pts.push_back(corner);
            continue;
        }
        for (int i = 0; i <= kCornerSegments; ++i) {
            // Walk each quadrant clockwise: from the vertical edge to the horizontal one or back.
            double t = M_PI_2 * i / kCornerSegments;
            // The angle runs backwards in the second and fourth corners. Without this their points
            // would come in the wrong order and the outline would cross itself.
            if (c == 1 || c == 3)
                t = M_PI_2 - t;
            const double ct = std::cos(t);
            const double st = std::sin(t);
            double dx, dy;
            if (continuous) {
                // The power 2/5 puts the points on x^5 + y^5 = 1. At 45 degrees both parts are
                // about 0.87 of the extent, against 0.71 on a circle, so the curve stays closer to
                // the corner.
                dx = std::pow(ct, 2.0 / kSuperellipse);
                dy = std::pow(st, 2.0 / kSuperellipse);
            } else {
                dx = ct;
                dy = st;
            }
            pts.emplace_back(centres[c].x() + signX[c] * extent * dx,
                             centres[c].y() + signY[c] * extent * dy);
        }
    }
    return pts;
}

void QelShape::setClipCircle(const QRectF &r)
{
    if (r == m_clipCircle)
        return;
    m_clipCircle = r;
    changed();
}

QPainterPath QelShape::path(const QRectF &rect, qreal radius, bool continuous, bool topOnly, qreal inset)
{
    // Corners are made of short straight lines, not curves. An outline without points gives an
    // empty path, which draws nothing.
    const auto pts = outline(rect, radius, continuous, topOnly, inset);
    QPainterPath p;
    if (pts.empty())
        return p;
    p.moveTo(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i)
        p.lineTo(pts[i]);
    p.closeSubpath();
    return p;
}

void QelShape::paint(QPainter *painter)
{
    const QRectF rect = boundingRect();
    const bool border = m_borderWidth > 0 && m_borderColor.alpha() > 0;
    if (rect.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // The clip is set before any drawing, so it cuts the fill and the border alike.
    if (!m_clipCircle.isEmpty()) {
        QPainterPath clip;
        clip.addEllipse(m_clipCircle);
        painter->setClipPath(clip);
    }
    // At least two colours are needed, which also keeps the division by n - 1 below from being one
    // by zero. With fewer, the plain colour is used.
    if (m_gradient.size() >= 2) {
        QGradient g;
        switch (m_gradientKind) {
        case Horizontal:
            // Assigning to the base type loses nothing, because Qt's gradient classes keep their
            // kind and points in QGradient itself.
            g = QLinearGradient(rect.topLeft(), rect.topRight());
            break;
        case Vertical:
            g = QLinearGradient(rect.topLeft(), rect.bottomLeft());
            break;
        case Sweep:
            // Qt's conical gradient runs counter-clockwise; the colours are laid out backwards.
            g = QConicalGradient(rect.center(), 0);
            break;
        case Diagonal:
            g = QLinearGradient(rect.topLeft(), rect.bottomRight());
            break;
        }
        const int n = int(m_gradient.size());
        for (int i = 0; i < n; ++i) {
            // Stops are spread evenly: three colours sit at 0, 0.5 and 1, and for Sweep at 1, 0.5
            // and 0.
            const qreal at = qreal(i) / (n - 1);
            g.setColorAt(m_gradientKind == Sweep ? 1 - at : at, m_gradient[i].value<QColor>());
        }
        painter->setBrush(g);
    } else {
        painter->setBrush(m_color);
    }
    // A gradient is drawn even when the plain colour is fully transparent, as that colour then
    // plays no part.
    if (m_color.alpha() > 0 || m_gradient.size() >= 2)
        painter->drawPath(path(rect, m_radius, m_continuous, m_topOnly, 0));
    if (border) {
        // The border lies inside the outline, as a stroke centred half its width in.
        QPen pen(m_borderColor, m_borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // With a width of 2 the path is inset by 1, so the stroke covers the outermost 2 units and
        // nothing outside the shape.
        painter->drawPath(path(rect, m_radius, m_continuous, m_topOnly, m_borderWidth / 2));
    }
}

} // namespace velmora

namespace velmora {

namespace {

// The pictures of surfaces, by look and scale: a few kilobytes each, few looks in use.
struct SurfacePictures {
    // Guards the map, since nodes are updated on the render thread and several windows may each
    // have one of their own.
    QMutex lock;
    QHash<QString, QImage> byKey;
};

SurfacePictures &surfacePictures()
{
    static SurfacePictures pictures;
    return pictures;
}

// Whatever changes the drawn picture has to be part of this key. A new field in the look that is
// left out here would bring back a cached picture drawn with another value.
QString surfaceKey(const QelSurface::Look &look, qreal scale, const QSizeF &size)
{
    QString key = QStringLiteral("%1/%2/%3/%4/%5/%6/%7x%8")
                      .arg(look.radius)
                      .arg(look.continuous)
                      .arg(look.color.rgba(), 0, 16)
                      .arg(look.borderColor.rgba(), 0, 16)
                      .arg(look.borderWidth)
                      .arg(scale)
                      .arg(size.width())
                      .arg(size.height());
    for (const QelSurface::Layer &l : look.layers)
        key += QStringLiteral("/%1,%2,%3,%4").arg(l.color.rgba(), 0, 16).arg(l.dx).arg(l.dy).arg(l.blur);
    return key;
}

// The surface drawn at `size` (logical pixels) at `scale` device pixels per pixel.
QImage surfacePicture(const QelSurface::Look &look, qreal extent, const QSizeF &size, qreal scale)
{
    // Sizes are rounded up so that no partial pixel is lost: 61 at scale 1.25 is 76.25 and becomes
    // 77.
    QImage image(QSize(qCeil(size.width() * scale), qCeil(size.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    // The size includes the room for shadows, so the shape is drawn smaller by the extent on each
    // side: 120 wide with extent 10 leaves a shape of 100.
    QelSurface::paintSurface(&painter, look,
                             QRectF(QPointF(0, 0), size).adjusted(extent, extent, -extent, -extent));
    return image;
}

struct SurfaceNode : QSGNode {
    // Held here because image nodes do not own their texture by default; it lives as long as the
    // node whose pieces show it.
    std::unique_ptr<QSGTexture> texture;
    QString key;
    // The picture's middle pixel: the stretched middle is this one colour.
    QColor middle;
};

} // namespace

QelSurface::QelSurface(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents, true);
    // A disabled item takes no input, and neither do items placed inside it.
    setEnabled(false);
}

// Takes a shadow either as a QelShadowValue or as a map with the same four fields. A key missing
// from the map gives an invalid colour or a zero.
std::vector<QelSurface::Layer> QelSurface::layersOf(const QVariantList &shadows)
{
    std::vector<Layer> layers;
    for (const QVariant &v : shadows) {
        Layer l;
        if (v.metaType() == QMetaType::fromType<QelShadowValue>()) {
            const auto s = v.value<QelShadowValue>();
            l = {s.color, s.dx, s.dy, s.blur};
        } else {
            const QVariantMap m = v.toMap();
            l = {m.value(QStringLiteral("color")).value<QColor>(), m.value(QStringLiteral("dx")).toReal(),
                 m.value(QStringLiteral("dy")).toReal(), m.value(QStringLiteral("blur")).toReal()};
        }
        layers.push_back(l);
    }
    return layers;
}

void QelSurface::changed()
{
    update();
    emit surfaceChanged();
}

void QelSurface::setShadows(const QVariantList &shadows)
{
    if (shadows == m_shadows)
        return;
    m_shadows = shadows;
    m_look.layers = layersOf(shadows);
    qreal reach = 0;
    m_maxOffset = 0;
    for (const Layer &l : m_look.layers) {
        // The widest shadow copy grows by half the blur, so a blur of 24 with dy 8 reaches 12 + 8
        // = 20 beyond the shape. This has to stay in step with the growth used in paintSurface, or
        // shadows would be cut off at the item's edge.
        reach = std::max(reach, l.blur / 2 + std::max(std::abs(l.dx), std::abs(l.dy)));
        m_maxOffset = std::max({m_maxOffset, std::abs(l.dx), std::abs(l.dy)});
    }
    // Rounded up to whole item pixels; the item's size has to include this margin on each side.
    m_extent = std::ceil(reach);
    changed();
}

void QelSurface::setRadius(qreal r)
{
    if (qFuzzyCompare(r, m_look.radius))
        return;
    m_look.radius = r;
    changed();
}

void QelSurface::setContinuous(bool on)
{
    if (on == m_look.continuous)
        return;
    m_look.continuous = on;
    changed();
}

void QelSurface::setColor(const QColor &c)
{
    if (c == m_look.color)
        return;
    m_look.color = c;
    changed();
}

void QelSurface::setBorderColor(const QColor &c)
{
    if (c == m_look.borderColor)
        return;
    m_look.borderColor = c;
    changed();
}

void QelSurface::setBorderWidth(qreal w)
{
    if (qFuzzyCompare(w, m_look.borderWidth))
        return;
    m_look.borderWidth = w;
    changed();
}

// Side of the corner piece that must not be stretched. With extent 20, a corner extent of 20.4 and
// an offset of 8 it is 20 + 29 + 1 = 50.
qreal QelSurface::cornerReach() const
{
    // Past the corners of the widest copy by a pixel, so the middle row and column are straight.
    return m_extent + std::ceil(QelShape::cornerExtent(m_look.radius, m_look.continuous) + m_maxOffset) + 1;
}

// Paints shadows first, then fill, then border, so each covers the one before. A shadow is no real
// blur but four filled copies of the shape, each larger and fainter than the last, whose overlap
// is densest near the shape.
void QelSurface::paintSurface(QPainter *painter, const Look &look, const QRectF &shape)
{
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    const qreal was = painter->opacity();
    for (const Layer &l : look.layers) {
        painter->setBrush(l.color);
        for (int i = 0; i < 4; ++i) {
            // For a blur of 16 the copies grow by 2, 4, 6 and 8, at opacities 0.45, 0.225, 0.15
            // and 0.1125 of the painter's own.
            const qreal grow = l.blur * (i + 1) / 8;
            const QRectF r = shape.translated(l.dx, l.dy).adjusted(-grow, -grow, grow, grow);
            painter->setOpacity(was * 0.45 / (i + 1));
            painter->drawPath(QelShape::path(r, look.radius + grow / 2.15, look.continuous, false, 0));
        }
    }
    painter->setOpacity(was);
    // The shadow copies are whole shapes and not rings, so they show through a translucent fill.
    if (look.color.alpha() > 0) {
        painter->setBrush(look.color);
        painter->drawPath(QelShape::path(shape, look.radius, look.continuous, false, 0));
    }
    if (look.borderWidth > 0 && look.borderColor.alpha() > 0) {
        QPen pen(look.borderColor, look.borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(QelShape::path(shape, look.radius, look.continuous, false, look.borderWidth / 2));
    }
}

void QelSurface::geometryChange(const QRectF &now, const QRectF &was)
{
    QQuickItem::geometryChange(now, was);
    // Only a new size changes the pieces; a move is handled by the item's transform in the scene
    // graph.
    if (now.size() != was.size())
        update();
}

// Keeps the old node while its key matches and then only moves its pieces, so resizing a large
// surface draws no new picture. A changed look, scale or picture size builds the node anew.
// Reading the members here needs no lock, as the GUI thread is held while this runs.
QSGNode *QelSurface::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qreal w = width(), h = height();
    // Nothing is left for the shape once the shadow margins are taken off. Returning null hands
    // the old node back to this method, so it has to be deleted here.
    if (w <= 2 * m_extent || h <= 2 * m_extent || !window()) {
        delete old;
        return nullptr;
    }
    const qreal scale = window()->effectiveDevicePixelRatio();
    const qreal reach = cornerReach();
    // Too small to cut: the whole surface as one picture of its own size.
    const bool whole = w < 2 * reach + 1 || h < 2 * reach + 1;
    // The one pixel between the corners is what gets stretched. A reach of 50 makes a picture of
    // 101 by 101 that serves any item at least that large with the same look and scale, while an
    // item of 300 by 60 is drawn whole.
    const QSizeF pictureSize = whole ? QSizeF(w, h) : QSizeF(2 * reach + 1, 2 * reach + 1);
    const QString key = surfaceKey(m_look, scale, pictureSize);
    auto *node = static_cast<SurfaceNode *>(old);
    // An equal key also means the same cutting and the same middle colour, so the children already
    // there match the order in which the loop below visits them.
    if (!node || node->key != key) {
        QImage picture;
        {
            SurfacePictures &pictures = surfacePictures();
            QMutexLocker locked(&pictures.lock);
            // Whole pictures stay out of the cache, since their key holds the item's own size and
            // each step of a resize would add another.
            picture = whole ? QImage() : pictures.byKey.value(key);
            if (picture.isNull()) {
                picture = surfacePicture(m_look, m_extent, pictureSize, scale);
                if (!whole) {
                    // Emptying the map at 64 entries bounds its memory. Nodes on screen are not
                    // affected, as they have their own textures.
                    if (pictures.byKey.size() >= 64)
                        pictures.byKey.clear();
                    pictures.byKey.insert(key, picture);
                }
            }
        }
        // Takes the old pieces and their texture along, so the loop below starts without children.
        delete node;
        node = new SurfaceNode;
        node->key = key;
        node->texture.reset(window()->createTextureFromImage(picture));
        if (!whole) {
            // The middle of the stretched pixel: reach 50 at scale 2 gives pixel 101 of 202. The
            // picture is premultiplied, so the colour is converted back before it is used as a
            // fill.
            const int mid = int((reach + 0.5) * scale);
            node->middle = QColor::fromRgba(qUnpremultiply(picture.pixel(mid, mid)));
        }
    }
    // Source cuts in device pixels, target cuts in item pixels: left or top pieces, the middle
    // row or column stretched, right or bottom pieces.
    const qreal texture = pictureSize.width() * scale;
    const qreal textureH = pictureSize.height() * scale;
    // With reach 50, scale 2 and a width of 300, the source cuts are 0, 100, 102, 202 and the
    // target cuts 0, 50, 250, 300. For a whole picture the outer cuts coincide, which leaves the
    // centre cell as the only one with any size.
    const std::array<qreal, 4> sx = whole ? std::array<qreal, 4>{0, 0, texture, texture}
                                          : std::array<qreal, 4>{0, reach * scale, (reach + 1) * scale, texture};
    const std::array<qreal, 4> sy = whole ? std::array<qreal, 4>{0, 0, textureH, textureH}
                                          : std::array<qreal, 4>{0, reach * scale, (reach + 1) * scale, textureH};
    const std::array<qreal, 4> tx = whole ? std::array<qreal, 4>{0, 0, w, w} : std::array<qreal, 4>{0, reach, w - reach, w};
    const std::array<qreal, 4> ty = whole ? std::array<qreal, 4>{0, 0, h, h} : std::array<qreal, 4>{0, reach, h - reach, h};
    // Corners at their size and edges stretched along their length: nearest is the same
    // picture at whole pixels, where the software renderer, filtering, samples every pixel
    // each frame a scroll leaves it at a fraction.
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    const QSGTexture::Filtering filtering = software ? QSGTexture::Nearest : QSGTexture::Linear;
    int n = 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Empty cells are passed over without counting, so n stays the index of the next
            // child.
            if (sx[col + 1] <= sx[col] || sy[row + 1] <= sy[row])
                continue;
            const QRectF target(tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
            // An opaque middle as a plain fill: the software renderer stretches a picture pixel by
            // pixel through its filter, over most of a card every frame, where it fills a colour
            // at once and skips what an opaque fill covers. It reaches a pixel into its
            // neighbours, which are that colour there, so that no seam opens at a fraction.
            if (!whole && row == 1 && col == 1 && node->middle.alpha() == 255) {
                // The cast relies on the cell order: for one key, the child at this index has been
                // a fill since the node was built. A null child means this is the first pass.
                auto *fill = static_cast<QSGRectangleNode *>(node->childAtIndex(n));
                if (!fill) {
                    fill = window()->createRectangleNode();
                    fill->setColor(node->middle);
                    node->appendChildNode(fill);
                }
                // One device pixel in item units, for example 0.5 at scale 2.
                const qreal pixel = 1 / scale;
                fill->setRect(target.adjusted(-pixel, -pixel, pixel, pixel));
                ++n;
                continue;
            }
            auto *piece = static_cast<QSGImageNode *>(node->childAtIndex(n));
            // Texture and filtering are set once, when the piece is made; later passes only change
            // the rectangles.
            if (!piece) {
                piece = window()->createImageNode();
                piece->setTexture(node->texture.get());
                piece->setFiltering(filtering);
                node->appendChildNode(piece);
            }
            piece->setSourceRect(QRectF(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]));
            piece->setRect(target);
            ++n;
        }
    }
    return node;
}

void QelRadialGlow::setColors(const QVariantList &c)
{
    if (c == m_colors)
        return;
    m_colors = c;
    update();
    emit colorsChanged();
}

void QelRadialGlow::paint(QPainter *painter)
{
    // Exactly the first three colours are used; with fewer nothing is painted.
    if (m_colors.size() < 3)
        return;
    const QRectF r = boundingRect();
    // The centre lies up and to the left of the middle. In a 200 by 100 item it is at (100 - 35,
    // 50 - 30) = (65, 20), with a radius of 115.
    const QPointF centre(r.center().x() - 0.35 * r.width() / 2, r.center().y() - 0.6 * r.height() / 2);
    // The radius is a share of the shorter side itself, not of half of it.
    QRadialGradient g(centre, 1.15 * std::min(r.width(), r.height()));
    g.setColorAt(0, m_colors[0].value<QColor>());
    g.setColorAt(0.55, m_colors[1].value<QColor>());
    // Beyond the radius this last colour goes on, as gradients pad by default, so the whole
    // rectangle is filled.
    g.setColorAt(1, m_colors[2].value<QColor>());
    painter->fillRect(r, g);
}

} // namespace velmora
