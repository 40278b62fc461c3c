#pragma once

// A QR code of a text, drawn in square modules on white with a quiet zone. Painted (every
// scene-graph backend draws that, the software one included) without smoothing, so a capture
// at a higher pixel ratio keeps the module edges hard.

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

// The modules of the text's QR code (medium error correction), row by row; empty for a text
// that cannot be encoded.
struct QrModules {
    int size = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};
QrModules encodeQr(const QString &text);

class QrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules of white around the code.
    Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY lookChanged)
    // Logical pixels of white around the code, beside the quiet zone's modules.
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    // Modules per side, 0 when nothing is drawn.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrCode(QQuickItem *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    int quietZone() const { return m_quietZone; }
    void setQuietZone(int modules);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int modules() const { return m_modules.size; }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void lookChanged();

private:
    QString m_text;
    int m_quietZone = 2;
    qreal m_margin = 0;
    QColor m_color = Qt::black;
    QrModules m_modules;
};

} // namespace velmora
