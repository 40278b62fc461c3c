#include "ui/qr_code.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGSimpleRectNode>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <cmath>

namespace velmora {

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
        return {};
    }
    return out;
}

QrCode::QrCode(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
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
    Q_EMIT lookChanged();
    update();
}

void QrCode::setMargin(qreal margin)
{
    margin = std::max<qreal>(0, margin);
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

void QrCode::geometryChange(const QRectF &next, const QRectF &previous)
{
    QQuickItem::geometryChange(next, previous);
    update();
}

QSGNode *QrCode::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *background = static_cast<QSGSimpleRectNode *>(old);
    if (!background) {
        background = new QSGSimpleRectNode();
        auto *dark = new QSGGeometryNode();
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        dark->setGeometry(geometry);
        dark->setFlag(QSGNode::OwnsGeometry);
        dark->setMaterial(new QSGFlatColorMaterial());
        dark->setFlag(QSGNode::OwnsMaterial);
        background->appendChildNode(dark);
    }
    const QRectF area = boundingRect();
    background->setRect(area);
    background->setColor(Qt::white);
    auto *dark = static_cast<QSGGeometryNode *>(background->firstChild());
    static_cast<QSGFlatColorMaterial *>(dark->material())->setColor(m_color);

    // Runs of dark modules along each row, two triangles each.
    std::vector<std::pair<int, std::pair<int, int>>> runs; // row, first column, length
    for (int y = 0; y < m_modules.size; ++y)
        for (int x = 0; x < m_modules.size;) {
            if (!m_modules.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m_modules.size && m_modules.at(end, y))
                ++end;
            runs.push_back({y, {x, end - x}});
            x = end;
        }
    const int total = m_modules.size + 2 * m_quietZone;
    const qreal side = std::min(area.width(), area.height()) - 2 * m_margin;
    // Whole logical pixels per module keep the edges sharp on screen and in a capture at a
    // whole pixel ratio.
    const qreal module = total > 0 ? std::max<qreal>(1.0, std::floor(side / total)) : 0;
    const qreal drawn = module * total;
    const qreal x0 = area.x() + std::round((area.width() - drawn) / 2) + module * m_quietZone;
    const qreal y0 = area.y() + std::round((area.height() - drawn) / 2) + module * m_quietZone;
    QSGGeometry *geometry = dark->geometry();
    geometry->allocate(int(runs.size()) * 6);
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    for (const auto &[y, run] : runs) {
        const float left = float(x0 + run.first * module);
        const float right = float(x0 + (run.first + run.second) * module);
        const float top = float(y0 + y * module);
        const float bottom = float(y0 + (y + 1) * module);
        v[0].set(left, top);
        v[1].set(right, top);
        v[2].set(left, bottom);
        v[3].set(right, top);
        v[4].set(right, bottom);
        v[5].set(left, bottom);
        v += 6;
    }
    dark->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return background;
}

} // namespace velmora
