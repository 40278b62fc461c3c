#pragma once

// The kit's continuous-corner shape as one item: corners drawn as superellipse quadrants spanning
// radius × 2.15, an optional border, an optional diagonal gradient fill. Painted, so it renders the
// same on every scene-graph backend (the software one included).

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QPainterPath>

#include <vector>

namespace velmora {

class QelShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)
    // false: plain circular corners of `radius` (circles, stadiums)
    Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY shapeChanged)
    Q_PROPERTY(bool topOnly READ topOnly WRITE setTopOnly NOTIFY shapeChanged)
    Q_PROPERTY(QVariantList gradientColors READ gradientColors WRITE setGradientColors NOTIFY shapeChanged)
    // How the gradient colours run, evenly spaced: corner to corner (top-left to bottom-right),
    // left to right, top to bottom, or once around the centre clockwise from the right.
    Q_PROPERTY(GradientKind gradientKind READ gradientKind WRITE setGradientKind NOTIFY shapeChanged)
    // When set, the fill is cut to this circle (item coordinates): quarters of a group avatar.
    Q_PROPERTY(QRectF clipCircle READ clipCircle WRITE setClipCircle NOTIFY shapeChanged)

public:
    enum GradientKind { Diagonal, Horizontal, Vertical, Sweep };
    Q_ENUM(GradientKind)

    explicit QelShape(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal r);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &c);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal w);
    bool continuous() const { return m_continuous; }
    void setContinuous(bool on);
    bool topOnly() const { return m_topOnly; }
    void setTopOnly(bool on);
    QVariantList gradientColors() const { return m_gradient; }
    void setGradientColors(const QVariantList &colors);
    GradientKind gradientKind() const { return m_gradientKind; }
    void setGradientKind(GradientKind kind);
    QRectF clipCircle() const { return m_clipCircle; }
    void setClipCircle(const QRectF &r);

    // The outline inset by `inset` pixels, clockwise from the top-left corner.
    static std::vector<QPointF> outline(const QRectF &rect, qreal radius, bool continuous, bool topOnly,
                                        qreal inset);
    static QPainterPath path(const QRectF &rect, qreal radius, bool continuous, bool topOnly, qreal inset);
    static qreal cornerExtent(qreal radius, bool continuous) { return continuous ? radius * 2.15 : radius; }

signals:
    void shapeChanged();

protected:
    void paint(QPainter *painter) override;

private:
    void changed();

    qreal m_radius = 0;
    QColor m_color = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    bool m_continuous = true;
    bool m_topOnly = false;
    QVariantList m_gradient;
    GradientKind m_gradientKind = Diagonal;
    QRectF m_clipCircle;
};

} // namespace velmora

namespace velmora {

// A shape's shadows and, with a colour, the shape itself over them. Each shadow is drawn as
// four widening copies of the outline (spread blur × (i + 1) / 8, opacity 0.45 / (i + 1)),
// later shadows above earlier ones; the fill and border as `QelShape` draws them. The item
// stands `extent` beyond the shape on every side. Corners and edges come from one small picture,
// shared by every surface of the same look, with its middle row and column stretched: a painted
// item would cost a texture of its whole area, allocated and filled when it first shows.
class QelSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Entries with color, dx, dy and blur: theme shadows or plain objects.
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY surfaceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY surfaceChanged)
    Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY surfaceChanged)
    // The shape's fill; transparent: the shadows alone.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY surfaceChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY surfaceChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY surfaceChanged)
    // How far the widest copy reaches beyond the shape, rounded up to whole pixels.
    Q_PROPERTY(qreal extent READ extent NOTIFY surfaceChanged)
public:
    struct Layer {
        QColor color;
        qreal dx = 0, dy = 0, blur = 0;
    };
    struct Look {
        std::vector<Layer> layers;
        qreal radius = 16;
        bool continuous = true;
        QColor color = Qt::transparent;
        QColor borderColor = Qt::transparent;
        qreal borderWidth = 0;
    };
    explicit QelSurface(QQuickItem *parent = nullptr);
    QVariantList shadows() const { return m_shadows; }
    void setShadows(const QVariantList &shadows);
    qreal radius() const { return m_look.radius; }
    void setRadius(qreal r);
    bool continuous() const { return m_look.continuous; }
    void setContinuous(bool on);
    QColor color() const { return m_look.color; }
    void setColor(const QColor &c);
    QColor borderColor() const { return m_look.borderColor; }
    void setBorderColor(const QColor &c);
    qreal borderWidth() const { return m_look.borderWidth; }
    void setBorderWidth(qreal w);
    qreal extent() const { return m_extent; }
    static std::vector<Layer> layersOf(const QVariantList &shadows);
    // Paints the surface of a shape of `shape` (painter coordinates).
    static void paintSurface(QPainter *painter, const Look &look, const QRectF &shape);
    // How far from each side of the item its corner pieces reach: the shortest side that can
    // be cut into corners and stretched edges is twice this plus one.
    qreal cornerReach() const;

signals:
    void surfaceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &was) override;

private:
    void changed();

    QVariantList m_shadows;
    Look m_look;
    qreal m_extent = 0;
    qreal m_maxOffset = 0;
};

// Radial gradient centred at alignment (−0.35, −0.6) with radius 1.15 of the shorter side,
// stops evenly at 0, 0.55 and 1 for three colours.
class QelRadialGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
public:
    explicit QelRadialGlow(QQuickItem *parent = nullptr) : QQuickPaintedItem(parent) { setEnabled(false); }
    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &c);
    void paint(QPainter *painter) override;
signals:
    void colorsChanged();

private:
    QVariantList m_colors;
};

} // namespace velmora
