/*
 * Declares three QML items that draw themselves with QPainter from a few stored values. A property
 * setter ignores an equal value; otherwise it stores the new one, has the item repainted and emits
 * the class's single change signal. RedEnvelope has no properties of its own, so its look depends
 * only on its size.
 */
#pragma once

// Painted pieces of the bubbles: the bubble surface (corners, gradient, border, soft
// shadow) and the small line icons the rows use.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Paints inside its bounds less `margin` on every side; the margin holds the shadow.
class BubbleSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY surfaceChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY surfaceChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY surfaceChanged)
    Q_PROPERTY(QColor hairline READ hairline WRITE setHairline NOTIFY surfaceChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY surfaceChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY surfaceChanged)
public:
    explicit BubbleSurface(QQuickItem *parent = nullptr);
    bool mine() const { return m_mine; }
    void setMine(bool v);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &c);
    QColor fill() const { return m_fill; }
    void setFill(const QColor &c);
    QColor hairline() const { return m_hairline; }
    void setHairline(const QColor &c);
    QColor background() const { return m_background; }
    void setBackground(const QColor &c);
    qreal margin() const { return m_margin; }
    void setMargin(qreal m);
    void paint(QPainter *painter) override;

    // How dark the page is decides how strong a bubble's shadow is.
    static double shadowOpacity(bool mine, const QColor &background);

signals:
    // Shared by all six properties, so a change to one makes QML re-read bindings on the others
    // too.
    void surfaceChanged();

private:
    bool m_mine = false;
    // Used for own bubbles only, as the base of the gradient and as the shadow's colour; others
    // take m_fill, m_hairline and a black shadow.
    QColor m_accent;
    QColor m_fill;
    QColor m_hairline;
    // Not painted here: only its luminance counts, to choose the shadow's strength.
    QColor m_background;
    qreal m_margin = 12;
};

// Draws one glyph in one colour, centred in the largest square that fits the item.
class BubbleIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Glyph glyph READ glyph WRITE setGlyph NOTIFY iconChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY iconChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY iconChanged)
public:
    // A value added here needs its own case in BubbleIcon::paint, which has no default and would
    // draw nothing. Q_ENUM lets QML use the names.
    enum Glyph { Phone, VideoCamera, Lock, Clock, Error, Tick, DoubleTick, Speaker0, Speaker1, Speaker2, Play,
                 FileDoc, ImageOff, BrokenImage, Person, Article, Apps, Globe, Chain, OpenNew, Chevron, Copy };
    Q_ENUM(Glyph)
    explicit BubbleIcon(QQuickItem *parent = nullptr);
    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph g);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool m);
    void paint(QPainter *painter) override;

signals:
    void iconChanged();

private:
    Glyph m_glyph = Phone;
    QColor m_color = Qt::black;
    bool m_mirrored = false;
};

// The red-packet envelope emblem.
class RedEnvelope : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit RedEnvelope(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace velmora
