#include "kestrio_ui/qel_shape.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kCornerSegments = 14;
// Exponent of the superellipse quadrant; matches a circular corner of radius/2.15 at 45°.
constexpr double kSuperellipse = 5.0;
constexpr qreal kFringe = 0.5;

QColor premultiplied(const QColor &c)
{
    const qreal a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a, c.greenF() * a, c.blueF() * a, a);
}

} // namespace

QelShape::QelShape(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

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

void QelShape::geometryChange(const QRectF &n, const QRectF &o)
{
    QQuickItem::geometryChange(n, o);
    if (n.size() != o.size())
        update();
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
            const QPointF corner = c == 0 ? r.topLeft() : c == 1 ? r.topRight() : c == 2 ? r.bottomRight() : r.bottomLeft();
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
            pts.emplace_back(centres[c].x() + signX[c] * extent * dx, centres[c].y() + signY[c] * extent * dy);
        }
    }
    return pts;
}

QColor QelShape::fillAt(const QPointF &p) const
{
    if (m_gradient.size() < 2)
        return m_color;
    const qreal w = width();
    const qreal h = height();
    const qreal len = w * w + h * h;
    const qreal t = len > 0 ? std::clamp((p.x() * w + p.y() * h) / len, 0.0, 1.0) : 0.0;
    const qreal pos = t * (m_gradient.size() - 1);
    const int i = std::min(int(pos), int(m_gradient.size()) - 2);
    const qreal f = pos - i;
    const QColor a = m_gradient[i].value<QColor>();
    const QColor b = m_gradient[i + 1].value<QColor>();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f, a.greenF() + (b.greenF() - a.greenF()) * f,
                            a.blueF() + (b.blueF() - a.blueF()) * f, a.alphaF() + (b.alphaF() - a.alphaF()) * f);
}

QSGNode *QelShape::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    const QRectF rect = boundingRect();
    const bool border = m_borderWidth > 0 && m_borderColor.alpha() > 0;
    if (rect.isEmpty() || (m_color.alpha() == 0 && m_gradient.size() < 2 && !border)) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGGeometryNode;
        auto *g = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                  QSGGeometry::UnsignedIntType);
        g->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(g);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }

    // Rings from the outside in; neighbouring rings are joined by strips, the last one fanned.
    struct Ring {
        qreal inset;
        bool fill; // colour from the fill, else the border
        qreal alpha;
    };
    std::vector<Ring> rings;
    if (border) {
        const qreal bw = std::max<qreal>(m_borderWidth, 2 * kFringe);
        rings = {{-kFringe, false, 0}, {kFringe, false, 1}, {bw - kFringe, false, 1}, {bw + kFringe, true, 1}};
    } else {
        rings = {{-kFringe, true, 0}, {kFringe, true, 1}};
    }
    std::vector<std::vector<QPointF>> outlines;
    for (const auto &ring : rings) {
        auto o = outline(rect, m_radius, m_continuous, m_topOnly, ring.inset);
        if (o.empty())
            break;
        outlines.push_back(std::move(o));
    }
    const int n = outlines.empty() ? 0 : int(outlines.front().size());
    const int ringCount = int(outlines.size());
    const int vertexCount = n * ringCount + 1;
    const int stripTriangles = (ringCount - 1) * n * 2;
    const int indexCount = (stripTriangles + n) * 3;
    QSGGeometry *g = node->geometry();
    g->allocate(vertexCount, indexCount);
    auto *v = g->vertexDataAsColoredPoint2D();
    auto setVertex = [&](int i, const QPointF &p, const Ring &ring) {
        QColor c = ring.fill ? fillAt(p) : m_borderColor;
        c.setAlphaF(c.alphaF() * ring.alpha);
        const QColor pm = premultiplied(c);
        v[i].set(float(p.x()), float(p.y()), uchar(pm.red()), uchar(pm.green()), uchar(pm.blue()),
                 uchar(pm.alpha()));
    };
    for (int r = 0; r < ringCount; ++r) {
        for (int i = 0; i < n; ++i)
            setVertex(r * n + i, outlines[r][i], rings[r]);
    }
    const QPointF centre = rect.center();
    setVertex(vertexCount - 1, centre, ringCount > 0 ? Ring{0, true, 1} : Ring{0, true, 1});
    if (border && ringCount > 0 && !rings[ringCount - 1].fill) {
        // The inner rings vanished (tiny shape): the centre takes the border colour.
        setVertex(vertexCount - 1, centre, Ring{0, false, 1});
    }
    auto *idx = g->indexDataAsUInt();
    int k = 0;
    for (int r = 0; r + 1 < ringCount; ++r) {
        for (int i = 0; i < n; ++i) {
            const quint32 a = r * n + i, b = r * n + (i + 1) % n;
            const quint32 c = (r + 1) * n + i, d = (r + 1) * n + (i + 1) % n;
            idx[k++] = a, idx[k++] = b, idx[k++] = c;
            idx[k++] = b, idx[k++] = d, idx[k++] = c;
        }
    }
    const int last = (ringCount - 1) * n;
    for (int i = 0; i < n; ++i) {
        idx[k++] = last + i;
        idx[k++] = last + (i + 1) % n;
        idx[k++] = vertexCount - 1;
    }
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

} // namespace velmora
