/*
 * Encodes a text into a square grid of modules and paints that grid centred on white. Setting the
 * text encodes it once and keeps the modules, so painting only reads them; the look setters just
 * schedule a repaint. A text without modules leaves a plain white area.
 */
#include "ui/qr_code.h"

#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <cmath>

namespace velmora {

// Returns an empty grid for an empty text, a matrix that is not square, or an encoder exception,
// so callers test size rather than catch anything.
QrModules encodeQr(const QString &text)
{
    QrModules out;
    if (text.isEmpty())
        return out;
    try {
        // Width and height 0 with no margin: one matrix cell per module. Level 4 of zxing's
        // 0–8 scale is M.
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
        // A fresh value drops whatever was already filled in when the exception came.
        return {};
    }
    return out;
}

QrCode::QrCode(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

void QrCode::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Encoded before the signal, since the modules property is announced by textChanged too.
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
    Q_EMIT lookChanged();
    update();
}

void QrCode::setMargin(qreal margin)
{
    margin = std::max<qreal>(0, margin);
    // qFuzzyCompare is of no use when one side is 0, so both sides are shifted by 1.
    if (qFuzzyCompare(margin + 1, m_margin + 1))
        return;
    m_margin = margin;
    Q_EMIT lookChanged();
    update();
}

void QrCode::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT lookChanged();
    update();
}

void QrCode::paint(QPainter *painter)
{
    const QRectF area = boundingRect();
    painter->fillRect(area, Qt::white);
    const int total = m_modules.size + 2 * m_quietZone;
    if (m_modules.size == 0 || total <= 0)
        return;
    const qreal side = std::min(area.width(), area.height()) - 2 * m_margin;
    // Whole logical pixels per module keep the edges sharp on screen and in a capture at a
    // whole pixel ratio.
    const qreal module = std::max<qreal>(1.0, std::floor(side / total));
    // With a 200 by 200 area, no margin, 25 modules and a quiet zone of 2, total is 29, module is
    // floor(6.9) = 6 and drawn is 174. The code then starts at 13 + 12 = 25.
    const qreal drawn = module * total;
    const qreal x0 = area.x() + std::round((area.width() - drawn) / 2) + module * m_quietZone;
    const qreal y0 = area.y() + std::round((area.height() - drawn) / 2) + module * m_quietZone;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    // Runs of dark modules along each row, one rectangle each.
    for (int y = 0; y < m_modules.size; ++y)
        for (int x = 0; x < m_modules.size;) {
            if (!m_modules.at(x, y)) {
                ++x;
                continue;
            }
            // The module at x is dark, so end moves at least one step and the loop always
            // advances. Seven dark modules in a row become one rectangle seven modules wide.
            int end = x;
            while (end < m_modules.size && m_modules.at(end, y))
                ++end;
            painter->drawRect(QRectF(x0 + x * module, y0 + y * module, (end - x) * module, module));
            x = end;
        }
}

} // namespace velmora
