#pragma once

// The kit's own few glyphs (chevrons, checks, close, search, the eye of a password field, and
// the shell's four destinations outlined and filled), drawn in a 24-unit box so they need no
// icon font. Callers' icons stay theirs.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class QelIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Glyph glyph READ glyph WRITE setGlyph NOTIFY iconChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY iconChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY iconChanged)
public:
    enum Glyph { None, ChevronRight, ChevronLeft, Check, CheckCircle, Close, Cancel, Search, Visibility,
                 VisibilityOff, Error, More, Explore, ExploreFilled, Chat, ChatFilled, People, PeopleFilled,
                 Person, PersonFilled, FolderUpload };
    Q_ENUM(Glyph)

    explicit QelIcon(QQuickItem *parent = nullptr);
    Glyph glyph() const { return m_glyph; }
    void setGlyph(Glyph g);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    qreal size() const { return m_size; }
    void setSize(qreal s);
    void paint(QPainter *painter) override;

signals:
    void iconChanged();

private:
    Glyph m_glyph = None;
    QColor m_color = Qt::black;
    qreal m_size = 24;
};

} // namespace velmora
