/*
 * Loads and draws the pictures of the money pages. SignedImageState downloads a reference into
 * bytes and reports loading, data or error; MoneyPicture decodes bytes on a worker thread and
 * paints the result. Both number their work, so a late answer to an older request is dropped.
 */
#include "pages/wallet_page/money_picture.h"

#include "core/api/api_client.h"
#include "data/errand_repository.h"
#include "pages/wallet_page/money_rules.h"
#include "state/session.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace velmora {

MoneyPicture::MoneyPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void MoneyPicture::setBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    emit bytesChanged();
    // Advanced for empty bytes too, so a decode still running can't bring back a cleared picture.
    const std::uint64_t generation = ++m_generation;
    if (bytes.isEmpty()) {
        m_image = QImage();
        m_failed = false;
        emit statusChanged();
        update();
        return;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        // Deletion waits for the event loop, so watcher->result() below is still valid.
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_image = watcher->result();
        m_failed = m_image.isNull();
        emit statusChanged();
        update();
    });
    // The worker gets its own copy of the bytes and touches no member; a failed decode becomes a
    // null image, which sets m_failed.
    watcher->setFuture(QtConcurrent::run([bytes] { return wallet::decodeQrImage(bytes).value_or(QImage()); }));
}

void MoneyPicture::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Fits the picture inside the item and centres it: 100x200 in a 300x300 item becomes 150x300,
    // starting at x = 75.
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    // Without smoothing, the edges of the QR modules stay sharp when scaled.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, m_image);
}

SignedImageState::SignedImageState(QObject *parent) : ScreenState(parent) {}

void SignedImageState::setReference(const QString &reference)
{
    if (reference == m_reference)
        return;
    m_reference = reference;
    m_bytes.clear();
    m_face = {AsyncFace::Loading, {}};
    emit changed();
    if (!reference.isEmpty())
        (void)fetch(reference, ++m_serial);
}

QCoro::Task<> SignedImageState::fetch(QString reference, std::uint64_t serial)
{
    QPointer<SignedImageState> self(this);
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    try {
        auto downloading = repository->client().download(reference, kMaxBytes);
        QByteArray bytes = co_await std::move(downloading);
        if (!self || serial != self->m_serial)
            co_return;
        // Checked before the bytes are published; the throw lands in the catch below, so a bad
        // picture shows the same error face as a failed download.
        if (!wallet::qrHeaderFits(bytes))
            throw std::runtime_error("not a picture");
        self->m_bytes = std::move(bytes);
        self->m_face = {AsyncFace::Data, {}};
    } catch (...) {
        if (!self || serial != self->m_serial)
            co_return;
        self->m_face = {AsyncFace::Error, Failure(std::current_exception())};
    }
    emit self->changed();
}

} // namespace velmora
