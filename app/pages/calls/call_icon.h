#pragma once

// The call views' glyphs (microphone, camera, phone, screen, speaker…), drawn in a 24-unit box
// so that they show on every machine, with or without an icon or emoji font.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class CallIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int glyph READ glyph WRITE setGlyph NOTIFY iconChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY iconChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY iconChanged)
public:
    enum Glyph { None, Mic, MicOff, Videocam, VideocamOff, CameraSwitch, ScreenShare, VolumeUp, CallEnd, Phone,
                 CloseFullscreen, Close };
    Q_ENUM(Glyph)

    explicit CallIcon(QQuickItem *parent = nullptr);
    int glyph() const { return m_glyph; }
    void setGlyph(int g);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    qreal size() const { return m_size; }
    void setSize(qreal s);
    void paint(QPainter *painter) override;

signals:
    void iconChanged();

private:
    int m_glyph = None;
    QColor m_color = Qt::white;
    qreal m_size = 24;
};

} // namespace velmora
