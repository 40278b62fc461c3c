/*
 * Loads the photo of a community post and paints it. CommunityPhotoState turns a key of post,
 * revision, image and variant into a face and bytes: a key change queues a new watch, and what the
 * providers deliver goes through rebuild(), which signals only real changes. PhotoBytesImage takes
 * bytes and makes a picture in three stages: setters call polish(), updatePolish() starts the
 * decoding on a worker, and updatePaintNode() uploads the finished image as a texture. The two
 * classes share no state here; bytes are what passes from one to the other.
 */
#include "ui/community_photo.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/async/short_slices.h"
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
#include <QQuickWindow>
#include <QSGImageNode>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace velmora {

QString communityPhotoFileName(qint64 post, qint64 image, const QByteArray &bytes)
{
    // Only the first byte is compared; the length test comes first so that at() is not reached on
    // an empty array.
    const bool png = bytes.size() >= 4 && quint8(bytes.at(0)) == 0x89;
    return QStringLiteral("community-%1-%2.%3").arg(post).arg(image).arg(png ? "png" : "jpg");
}

// Held bytes step in whenever the provider has no value, so they also cover an error, not just
// loading.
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

// The key changes and keyChanged goes out at once, but the new watch starts on a later pass of the
// event loop. Until then m_provided still belongs to the previous key.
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
    // Both tests are needed: when held bytes cover a provider error, the face is built from those
    // bytes and no failure text should appear beside the picture.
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
        // Cleared first, so a key change made during the steps below can queue another pass. The
        // old watches are then released before the new ones start, or values for the previous key
        // would still reach m_provided.
        m_rewatchQueued = false;
        releaseAll();
        // An unused cell of a grid (no image) asks for nothing and shows nothing.
        if (m_key.image <= 0) {
            m_provided = AsyncValue<QByteArray>();
            rebuild();
            return;
        }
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
    AsyncFace face;
    QByteArray bytes;
    if (m_key.image > 0) {
        // The lookup leaves out the revision: when only that changes, the same held picture is
        // asked for while the provider loads.
        const std::optional<QByteArray> held =
            m_cache ? m_cache->peek(m_key.post, m_key.image, m_key.preview) : std::nullopt;
        const AsyncValue<QByteArray> shown = shownPhoto(m_provided, held);
        face = asyncFace(shown);
        if (face.kind == AsyncFace::Data)
            bytes = shown.value();
    } else {
        face.kind = AsyncFace::Empty;
    }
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
    // The change is made on a copy, so the view keeps its own variant, and later key changes do
    // not affect this load.
    key.preview = false;
    ProviderContainer &c = container();
    // Watched while it loads: an unwatched member would be dropped.
    ProviderSubscription held = c.listen(communityPhotoProvider(key), [](const AsyncValue<QByteArray> &) {});
    try {
        auto loading = c.future(communityPhotoProvider(key));
        const QByteArray bytes = co_await std::move(loading);
        // The view may have closed during the wait, so the context is tested again before a window
        // opens.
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

PhotoBytesImage::PhotoBytesImage(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents, true);
}

QImage PhotoBytesImage::decode(const QByteArray &bytes, int maxWidth)
{
    return decodeCommunityImage(bytes, maxWidth, kMaxPixels);
}

QImage PhotoBytesImage::cover(const QByteArray &bytes, QSize pixels, qreal radius)
{
    const QImage source = decode(bytes, kDecodeWidth);
    if (source.isNull() || pixels.isEmpty())
        return source;
    // Scales until both sides reach the target, then cuts the surplus evenly. For a 720x480 source
    // and 200x200 pixels, the scaled size is 300x200 and the cut starts at x = (300 - 200) / 2 =
    // 50, y = 0.
    const QSize scaled = source.size().scaled(pixels, Qt::KeepAspectRatioByExpanding);
    const QImage covering =
        source.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .copy(QRect(QPoint((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2), pixels));
    if (radius <= 0)
        return covering;
    QImage rounded(pixels, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Filling a shape with the picture as brush gives smooth corner edges; the brush starts at the
    // origin, as the rectangle does, so the pixels stay in place.
    painter.setBrush(QBrush(covering));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
    return rounded;
}

QImage PhotoBytesImage::fitInside(const QByteArray &bytes, QSize pixels)
{
    const QImage source = decode(bytes, kDecodeWidth);
    // Never enlarges: 720x480 into 300x300 gives 300x200, while a 100x80 source is returned
    // unchanged.
    if (source.isNull() || pixels.isEmpty() || (source.width() <= pixels.width() && source.height() <= pixels.height()))
        return source;
    return source.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void PhotoBytesImage::setBytes(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    // The generation stands for the bytes in Made, so requests are compared without comparing
    // whole arrays.
    ++m_generation;
    emit bytesChanged();
    if (bytes.isEmpty()) {
        // Resetting the request makes a decode still running miss the comparison when it finishes:
        // its generation is at least 1, the default is 0. Otherwise the old picture would come
        // back after the bytes were cleared.
        m_asked = Made();
        m_image = QImage();
        m_textureStale = true;
        m_failed = false;
        emit statusChanged();
        update();
        return;
    }
    polish();
}

void PhotoBytesImage::setFit(bool fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    emit bytesChanged();
    polish();
}

void PhotoBytesImage::setRadius(qreal radius)
{
    // qFuzzyCompare is unreliable when one side is 0, the default radius, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(radius + 1, m_radius + 1))
        return;
    m_radius = radius;
    emit bytesChanged();
    polish();
}

// Converts the item's size to device pixels: 100x50 with radius 8 at a ratio of 1.5 asks for
// 150x75 with radius 12. While fitting, the radius is 0, so changing it starts no new decode.
PhotoBytesImage::Made PhotoBytesImage::wanted() const
{
    Made made;
    made.generation = m_generation;
    made.ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    made.pixels = (QSizeF(width(), height()) * made.ratio).toSize();
    made.radius = m_fit ? 0 : m_radius * made.ratio;
    return made;
}

void PhotoBytesImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone needs no new picture. On a resize, polish() asks for one of the new size and
    // update() stretches the present one meanwhile.
    if (newGeometry.size() != oldGeometry.size()) {
        polish();
        update();
    }
}

void PhotoBytesImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // wanted() reads the ratio from the window, so a new ratio or another window can call for
    // different pixels.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        polish();
}

// Once a frame at most, for the last bytes, size and radius set.
void PhotoBytesImage::updatePolish()
{
    QQuickItem::updatePolish();
    const Made made = wanted();
    if (m_bytes.isEmpty() || made == m_asked || made.pixels.isEmpty())
        return;
    m_asked = made;
    // The worker gets copies and calls only static functions, so it never touches the item, which
    // may change or be destroyed meanwhile.
    const QByteArray bytes = m_bytes;
    const bool fit = m_fit;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, made] {
        watcher->deleteLater();
        // Decodes can overlap and finish in any order; only the one matching the latest request
        // may replace the image.
        if (!(made == m_asked))
            return;
        m_image = watcher->result();
        m_textureStale = true;
        m_failed = m_image.isNull();
        emit statusChanged();
        update();
    });
    watcher->setFuture(QtConcurrent::run([bytes, fit, made] {
        askForShortSlices();
        return fit ? fitInside(bytes, made.pixels) : cover(bytes, made.pixels, made.radius);
    }));
}

// With a threaded render loop this runs on the render thread while the UI thread is blocked, which
// is why it may read the item's members and write m_textureStale.
QSGNode *PhotoBytesImage::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        // The texture went with its node, so the next picture has to build both again.
        m_textureStale = true;
        return nullptr;
    }
    // A new picture: a new node owning its texture (the old node takes the old one along).
    if (!node || m_textureStale) {
        delete node;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(m_image));
        m_textureStale = false;
    }
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    // Made for this size: drawn one to one; until the picture for a new size comes, the last
    // one scaled. Fitting keeps its shape, centred.
    QRectF rect(0, 0, width(), height());
    if (m_fit) {
        // A 300x200 image in a 300x300 item keeps its size and is placed at y = 50.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        rect = QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    node->setRect(rect);
    return node;
}

} // namespace velmora
