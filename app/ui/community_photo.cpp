#include "ui/community_photo.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/format/labels.h"
#include "data/community_repository.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "state/session.h"
#include "ui/media_preview.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace velmora {

QString communityPhotoFileName(qint64 post, qint64 image, const QByteArray &bytes)
{
    const bool png = bytes.size() >= 4 && quint8(bytes.at(0)) == 0x89;
    return QStringLiteral("community-%1-%2.%3").arg(post).arg(image).arg(png ? "png" : "jpg");
}

AsyncValue<QByteArray> shownPhoto(const AsyncValue<QByteArray> &provided, const std::optional<QByteArray> &held)
{
    if (!provided.hasValue() && held)
        return AsyncValue<QByteArray>::data(*held);
    return provided;
}

// ---- the view's state -------------------------------------------------------------------

CommunityPhotoState::CommunityPhotoState(QObject *parent) : ScreenState(parent)
{
    rewatch();
}

CommunityPhotoState::CommunityPhotoState(ProviderContainer &container, QObject *parent)
    : ScreenState(container, parent)
{
    rewatch();
}

void CommunityPhotoState::setKeyField(qint64 CommunityPhotoKey::*field, qint64 value)
{
    if (m_key.*field == value)
        return;
    m_key.*field = value;
    emit keyChanged();
    rewatch();
}

void CommunityPhotoState::setPost(qint64 v)
{
    setKeyField(&CommunityPhotoKey::post, v);
}

void CommunityPhotoState::setRevision(qint64 v)
{
    setKeyField(&CommunityPhotoKey::revision, v);
}

void CommunityPhotoState::setImage(qint64 v)
{
    setKeyField(&CommunityPhotoKey::image, v);
}

void CommunityPhotoState::setPreview(bool preview)
{
    if (m_key.preview == preview)
        return;
    m_key.preview = preview;
    emit keyChanged();
    rewatch();
}

QString CommunityPhotoState::failureText() const
{
    return m_provided.hasError() && m_face.kind == AsyncFace::Error
               ? moduleErrorText(AppLocale::instance().localizations(), m_provided.error())
               : QString();
}

void CommunityPhotoState::retry()
{
    invalidate(communityPhotoProvider(m_key));
}

void CommunityPhotoState::rewatch()
{
    // QML sets the three fields one after the other: watch once for the final key.
    if (m_rewatchQueued)
        return;
    m_rewatchQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rewatchQueued = false;
        releaseAll();
        watch(communityImageCacheProvider, [this](const std::shared_ptr<CommunityImageCache> &cache) {
            m_cache = cache;
            rebuild();
        });
        CommunityPhotoKey key = m_key;
        watch(communityPhotoProvider(key), [this](const AsyncValue<QByteArray> &value) {
            m_provided = value;
            rebuild();
        });
    });
}

void CommunityPhotoState::rebuild()
{
    const std::optional<QByteArray> held =
        m_cache ? m_cache->peek(m_key.post, m_key.image, m_key.preview) : std::nullopt;
    const AsyncValue<QByteArray> shown = shownPhoto(m_provided, held);
    AsyncFace face = asyncFace(shown);
    QByteArray bytes = face.kind == AsyncFace::Data ? shown.value() : QByteArray();
    if (face == m_face && bytes == m_bytes)
        return;
    m_face = std::move(face);
    m_bytes = std::move(bytes);
    emit faceChanged();
}

void CommunityPhotoState::open()
{
    (void)openFullSize();
}

QCoro::Task<> CommunityPhotoState::openFullSize()
{
    ViewContext context = ViewContext::of(*this);
    CommunityPhotoKey key = m_key;
    key.preview = false;
    ProviderContainer &c = container();
    // Watched while it loads: an unwatched member would be dropped.
    ProviderSubscription held = c.listen(communityPhotoProvider(key), [](const AsyncValue<QByteArray> &) {});
    try {
        auto loading = c.future(communityPhotoProvider(key));
        const QByteArray bytes = co_await std::move(loading);
        if (!context.mounted())
            co_return;
        const QString name = communityPhotoFileName(key.post, key.image, bytes);
        PreviewOptions options;
        options.bytes = bytes;
        co_await showMediaPreviewWindow(context, name, std::move(options));
    } catch (...) {
        if (context.mounted() && context.prompts())
            context.prompts()->toast(moduleErrorText(context.localizations(), std::current_exception()));
    }
}

// ---- the picture --------------------------------------------------------------------------

PhotoBytesImage::PhotoBytesImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QImage PhotoBytesImage::decode(const QByteArray &bytes, int maxWidth)
{
    return decodeCommunityImage(bytes, maxWidth, kMaxPixels);
}

void PhotoBytesImage::setBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    emit bytesChanged();
    const quint64 generation = ++m_generation;
    if (bytes.isEmpty()) {
        m_image = QImage();
        m_failed = false;
        emit statusChanged();
        update();
        return;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_image = watcher->result();
        m_failed = m_image.isNull();
        emit statusChanged();
        update();
    });
    watcher->setFuture(QtConcurrent::run([bytes] { return decode(bytes, kDecodeWidth); }));
}

void PhotoBytesImage::setFit(bool fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    emit bytesChanged();
    update();
}

void PhotoBytesImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    if (m_fit) {
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                           m_image);
        return;
    }
    // Cover: fill the box, cropping the longer side around the centre.
    const QSizeF box(width(), height());
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const double sx = m_image.width() / scaled.width();
    const double sy = m_image.height() / scaled.height();
    const QRectF source((scaled.width() - box.width()) / 2 * sx, (scaled.height() - box.height()) / 2 * sy,
                        box.width() * sx, box.height() * sy);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), box), m_image, source);
}

} // namespace velmora
