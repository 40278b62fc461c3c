#pragma once

// A QR code of a text, drawn in square modules, dark on white with a quiet zone.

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
    Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY textChanged)
public:
    explicit QrCode(QQuickItem *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    int quietZone() const { return m_quietZone; }
    void setQuietZone(int modules);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    int m_quietZone = 2;
    QrModules m_modules;
};

} // namespace velmora
