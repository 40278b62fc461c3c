#include "kestrio_ui/qel_shape.h"

#include "kestrio_ui/theme_values.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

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

std::vector<QPointF> QelShape::outline(const QRectF &rect, qreal radius, bool continuous, bool topOnly,
                                       qreal inset)
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    std::vector<QPointF> pts;
    if (r.width() <= 0 || r.height() <= 0)
        return pts;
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
            if (c == 1 || c == 3)
                t = M_PI_2 - t;
            const double ct = std::cos(t);
            const double st = std::sin(t);
            double dx, dy;
            if (continuous) {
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
    if (!m_clipCircle.isEmpty()) {
        QPainterPath clip;
        clip.addEllipse(m_clipCircle);
        painter->setClipPath(clip);
    }
    if (m_gradient.size() >= 2) {
        QGradient g;
        switch (m_gradientKind) {
        case Horizontal:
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
            const qreal at = qreal(i) / (n - 1);
            g.setColorAt(m_gradientKind == Sweep ? 1 - at : at, m_gradient[i].value<QColor>());
        }
        painter->setBrush(g);
    } else {
        painter->setBrush(m_color);
    }
    if (m_color.alpha() > 0 || m_gradient.size() >= 2)
        painter->drawPath(path(rect, m_radius, m_continuous, m_topOnly, 0));
    if (border) {
        // The border lies inside the outline, as a stroke centred half its width in.
        QPen pen(m_borderColor, m_borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path(rect, m_radius, m_continuous, m_topOnly, m_borderWidth / 2));
    }
}

} // namespace velmora

namespace velmora {

QelShadowLayers::QelShadowLayers(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setEnabled(false);
}

std::vector<QelShadowLayers::Layer> QelShadowLayers::layersOf(const QVariantList &shadows)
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

void QelShadowLayers::setShadows(const QVariantList &shadows)
{
    if (shadows == m_shadows)
        return;
    m_shadows = shadows;
    m_layers = layersOf(shadows);
    qreal reach = 0;
    for (const Layer &l : m_layers)
        reach = std::max(reach, l.blur / 2 + std::max(std::abs(l.dx), std::abs(l.dy)));
    m_extent = std::ceil(reach);
    update();
    emit layersChanged();
}

void QelShadowLayers::setRadius(qreal r)
{
    if (qFuzzyCompare(r, m_radius))
        return;
    m_radius = r;
    update();
    emit layersChanged();
}

void QelShadowLayers::setContinuous(bool on)
{
    if (on == m_continuous)
        return;
    m_continuous = on;
    update();
    emit layersChanged();
}

void QelShadowLayers::paintLayers(QPainter *painter, const std::vector<Layer> &layers, const QRectF &shape,
                                  qreal radius, bool continuous)
{
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    const qreal was = painter->opacity();
    for (const Layer &l : layers) {
        painter->setBrush(l.color);
        for (int i = 0; i < 4; ++i) {
            const qreal grow = l.blur * (i + 1) / 8;
            const QRectF r = shape.translated(l.dx, l.dy).adjusted(-grow, -grow, grow, grow);
            painter->setOpacity(was * 0.45 / (i + 1));
            painter->drawPath(QelShape::path(r, radius + grow / 2.15, continuous, false, 0));
        }
    }
    painter->setOpacity(was);
}

void QelShadowLayers::paint(QPainter *painter)
{
    const QRectF shape = boundingRect().adjusted(m_extent, m_extent, -m_extent, -m_extent);
    paintLayers(painter, m_layers, shape, m_radius, m_continuous);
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
    if (m_colors.size() < 3)
        return;
    const QRectF r = boundingRect();
    const QPointF centre(r.center().x() - 0.35 * r.width() / 2, r.center().y() - 0.6 * r.height() / 2);
    // The radius is a share of the shorter side itself, not of half of it.
    QRadialGradient g(centre, 1.15 * std::min(r.width(), r.height()));
    g.setColorAt(0, m_colors[0].value<QColor>());
    g.setColorAt(0.55, m_colors[1].value<QColor>());
    g.setColorAt(1, m_colors[2].value<QColor>());
    painter->fillRect(r, g);
}

} // namespace velmora
