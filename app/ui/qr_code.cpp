#include "ui/qr_code.h"

#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

namespace velmora {

QrModules encodeQr(const QString &text)
{
    QrModules out;
    if (text.isEmpty())
        return out;
    try {
        // Width and height 0 with no margin: one matrix cell per module.
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setEncoding(ZXing::CharacterSet::UTF8)
                                            .setEccLevel(4)
                                            .setMargin(0)
                                            .encode(text.toStdWString(), 0, 0);
        const int n = matrix.width();
        if (n <= 0 || matrix.height() != n)
            return out;
        out.size = n;
        out.dark.resize(std::size_t(n) * std::size_t(n));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                out.dark[std::size_t(y) * std::size_t(n) + std::size_t(x)] = matrix.get(x, y);
    } catch (const std::exception &) {
        return {};
    }
    return out;
}

QrCode::QrCode(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCode::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_modules = encodeQr(text);
    Q_EMIT textChanged();
    update();
}

void QrCode::setQuietZone(int modules)
{
    modules = std::max(0, modules);
    if (modules == m_quietZone)
        return;
    m_quietZone = modules;
    Q_EMIT textChanged();
    update();
}

void QrCode::paint(QPainter *painter)
{
    const QRectF area = boundingRect();
    painter->fillRect(area, Qt::white);
    if (m_modules.size == 0)
        return;
    const int total = m_modules.size + 2 * m_quietZone;
    const qreal side = std::min(area.width(), area.height());
    // Whole pixels per module keep the edges sharp for a scanner.
    const qreal module = std::max<qreal>(1.0, std::floor(side / total));
    const qreal drawn = module * total;
    const qreal x0 = area.x() + (area.width() - drawn) / 2 + module * m_quietZone;
    const qreal y0 = area.y() + (area.height() - drawn) / 2 + module * m_quietZone;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_modules.size; ++y)
        for (int x = 0; x < m_modules.size; ++x)
            if (m_modules.at(x, y))
                painter->drawRect(QRectF(x0 + x * module, y0 + y * module, module, module));
}

} // namespace velmora
