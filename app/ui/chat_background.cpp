/*
 * Reads a room's stored background text as a colour or a picture path, follows it as the room
 * changes, and paints the picture. ChatBackgroundState holds the parsed layers for one room at a
 * time. ChatBackgroundPicture decodes its file on a worker thread and paints the result on
 * arrival. A generation counter ties each load to the latest request, so a slow older load cannot
 * replace a newer picture.
 */
#include "ui/chat_background.h"

#include "state/chat_view_providers.h"

#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

namespace velmora {

BackgroundLayers parseBackground(const std::optional<QString> &text)
{
    BackgroundLayers layers;
    if (!text || text->isEmpty())
        return layers;
    if (!text->startsWith(QLatin1Char('#'))) {
        layers.picture = *text;
        return layers;
    }
    const QStringView digits = QStringView(*text).mid(1);
    if (digits.isEmpty() || digits.size() > 8)
        return layers;
    // Checked by hand because toUInt in base 16 accepts more than digits, such as a "0x" prefix:
    // "#0x12" must give no colour.
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return layers;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // The digits are read as alpha, red, green, blue: "#80FF0000" is red at alpha 0x80.
    if (ok)
        layers.color = QRgb(value);
    return layers;
}

QImage loadBackgroundPicture(const QString &path, QSize target)
{
    // A pipe or a device would block the reader, a folder reads as nothing: regular files only.
    std::error_code error;
    // The error_code form reports a missing path without throwing. Links are followed, so a link
    // to a regular file passes.
    const auto status = std::filesystem::status(QFile::encodeName(path).toStdString(), error);
    if (error || !std::filesystem::is_regular_file(status))
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is known before any pixels are decoded, so an oversized picture costs no memory.
    // The product is taken in 64 bits: 50000 by 50000 would overflow an int.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxBackgroundPixels)
        return {};
    if (target.isValid() && !target.isEmpty() && (size.width() > target.width() || size.height() > target.height())) {
        // Cover the target: the smaller scale that still fills both sides.
        const QSize scaled = size.scaled(target, Qt::KeepAspectRatioByExpanding);
        // A 4000x3000 picture for a 1000x1000 target is decoded at 1333x1000. One of 4000x500
        // would have to grow to 8000x1000, so it is read at its own size and enlarged only when
        // painted.
        if (scaled.width() < size.width())
            reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    return image;
}

ChatBackgroundState::ChatBackgroundState(QObject *parent) : ScreenState(parent) {}

ChatBackgroundState::ChatBackgroundState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent)
{
}

void ChatBackgroundState::setRoomIdValue(double roomId)
{
    const qint64 id = qint64(roomId);
    if (id == m_roomId)
        return;
    m_roomId = id;
    // The old room's subscription and layers go before roomIdChanged is emitted, so nobody sees
    // the new id with the old background.
    m_watch.close();
    m_layers = {};
    emit roomIdChanged();
    m_watch = container().listen(
        chatBackgroundProvider(id),
        [this](const AsyncValue<std::optional<QString>> &value) {
            // An error or a missing value counts as no stored text, which gives the default
            // background.
            const std::optional<QString> *text = value.hasError() ? nullptr : value.valueOrNull();
            BackgroundLayers layers = parseBackground(text ? *text : std::nullopt);
            if (layers == m_layers)
                return;
            m_layers = std::move(layers);
            emit changed();
        },
        true);
    // The layers were reset above without a signal. This one reports the reset even when the new
    // room has no background and the callback found nothing different.
    emit changed();
}

ChatBackgroundPicture::ChatBackgroundPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void ChatBackgroundPicture::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    reload();
}

void ChatBackgroundPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    // Only a larger area asks for a sharper copy; a smaller one crops what is there.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize wanted = (newGeometry.size() * ratio).toSize();
    // The comparison is with the size asked for, not the image's own. After a load for 800x600,
    // 700x500 only repaints, while 700x650 loads again.
    if (m_image.isNull() || wanted.width() > m_loadedFor.width() || wanted.height() > m_loadedFor.height())
        reload();
    else
        update();
}

void ChatBackgroundPicture::reload()
{
    // Counted up before the early return below, so clearing the path also makes a running load
    // worthless.
    const quint64 generation = ++m_generation;
    const bool had = !m_image.isNull();
    m_image = {};
    if (had)
        emit loadedChanged();
    update();
    if (m_path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize target = (size() * ratio).toSize();
    // The watcher belongs to the item, so its callback cannot run once the item is gone. The
    // worker has its own copies of path and target and may finish regardless.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, target] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // An unreadable file arrives as a null image: loaded stays false and paint draws nothing.
        m_image = watcher->result();
        m_loadedFor = target;
        emit loadedChanged();
        update();
    });
    watcher->setFuture(QtConcurrent::run(loadBackgroundPicture, m_path, target));
}

void ChatBackgroundPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF area = size();
    // Cover: scale to fill, crop the overhang around the centre.
    QSizeF source = area.scaled(m_image.size(), Qt::KeepAspectRatio);
    // The source is the largest part of the image with the area's shape. For a 400x800 area and a
    // 1000x1000 image it is 500x1000, starting 250 from the left.
    const QRectF from((m_image.width() - source.width()) / 2, (m_image.height() - source.height()) / 2,
                      source.width(), source.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), area), m_image, from);
}

} // namespace velmora
