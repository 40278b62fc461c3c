#include "ui/community_photo.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/format/labels.h"
#include "data/community_repository.h"
#include "data/local/chat_database_providers.h"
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

std::size_t CommunityPhotoKeyHash::operator()(const CommunityPhotoKey &k) const
{
    std::size_t seed = 0;
    seed = hashCombine(seed, k.image);
    seed = hashCombine(seed, k.post);
    seed = hashCombine(seed, k.preview);
    seed = hashCombine(seed, k.revision);
    return seed;
}

QString communityPhotoFileName(qint64 post, qint64 image, const QByteArray &bytes)
{
    const bool png = bytes.size() >= 4 && quint8(bytes.at(0)) == 0x89;
    return QStringLiteral("community-%1-%2.%3").arg(post).arg(image).arg(png ? "png" : "jpg");
}

QString communityImageKey(qint64 post, qint64 image, bool preview)
{
    return QStringLiteral("%1-%2-%3").arg(post).arg(image).arg(preview ? "preview" : "display");
}

CommunityImageCache::CommunityImageCache(Folder folder) : m_folder(std::move(folder)) {}
CommunityImageCache::~CommunityImageCache() = default;

std::optional<QByteArray> CommunityImageCache::peek(qint64 post, qint64 image, bool preview)
{
    const QString key = communityImageKey(post, image, preview);
    const auto it = m_memory.constFind(key);
    if (it == m_memory.constEnd())
        return std::nullopt;
    const auto at = std::find(m_order.begin(), m_order.end(), key);
    if (at != m_order.end())
        m_order.erase(at);
    m_order.push_back(key);
    return *it;
}

void CommunityImageCache::hold(const QString &key, const QByteArray &bytes)
{
    const auto at = std::find(m_order.begin(), m_order.end(), key);
    if (at != m_order.end())
        m_order.erase(at);
    m_order.push_back(key);
    m_heldBytes += bytes.size() - m_memory.value(key).size();
    m_memory.insert(key, bytes);
    // The least recently used go first until the rest fits the budget; the newest stays.
    while (m_heldBytes > kMemoryBudget && m_order.size() > 1) {
        m_heldBytes -= m_memory.take(m_order.front()).size();
        m_order.pop_front();
    }
}

QCoro::Task<QByteArray> CommunityImageCache::get(std::shared_ptr<CommunityImageCache> cache, qint64 post,
                                                 qint64 image, bool preview, Loader loader)
{
    if (std::optional<QByteArray> held = cache->peek(post, image, preview))
        co_return *held;
    const QString key = communityImageKey(post, image, preview);
    auto start = [cache, key, loader = std::move(loader)] { return load(cache, key, loader); };
    co_return co_await cache->m_inFlight.run(key, std::move(start));
}

QCoro::Task<QByteArray> CommunityImageCache::load(std::shared_ptr<CommunityImageCache> cache, QString key,
                                                  Loader loader)
{
    QByteArray bytes = co_await loader();
    cache->hold(key, bytes);
    co_return bytes;
}

QCoro::Task<QByteArray> fetchCommunityImage(std::shared_ptr<CommunityRepository> repository, qint64 post,
                                            qint64 image, bool preview)
{
    Json query = Json::object();
    query["post_id"] = post;
    query["id"] = image;
    query["variant"] = preview ? "preview" : "display";
    const Json data =
        co_await repository->client().call(QStringLiteral("user@qel_community_user_image"), QStringLiteral("GET"),
                                           std::move(query));
    co_return communityImageFromAnswer(data);
}

QByteArray communityImageFromAnswer(const Json &data)
{
    const QByteArray content = jsonText(jsonField(data, "content")).toUtf8();
    auto decoded = QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Invalid image content"));
    return *decoded;
}

namespace {
const Provider<std::shared_ptr<CommunityImageCache>> communityImageCacheProviderInstance{
    "communityImageCacheProvider", [](Ref &ref) -> std::shared_ptr<CommunityImageCache> {
        const std::optional<AccountFolder> folder = ref.watch(accountFolderProvider);
        if (!folder)
            return nullptr;
        return std::make_shared<CommunityImageCache>(*folder);
    }};

QCoro::Task<QByteArray> loadPhoto(Ref ref, CommunityPhotoKey key)
{
    ref.watch(userIdProvider);
    std::shared_ptr<CommunityRepository> repository = ref.watch(communityRepositoryProvider);
    std::shared_ptr<CommunityImageCache> cache = ref.watch(communityImageCacheProvider);
    if (!cache)
        co_return co_await fetchCommunityImage(std::move(repository), key.post, key.image, key.preview);
    CommunityImageCache::Loader loader = [repository, key] {
        return fetchCommunityImage(repository, key.post, key.image, key.preview);
    };
    co_return co_await CommunityImageCache::get(std::move(cache), key.post, key.image, key.preview,
                                               std::move(loader));
}

const FutureProviderFamily<QByteArray, CommunityPhotoKey, CommunityPhotoKeyHash> communityPhotoProviderInstance{
    "communityPhotoProvider", [](Ref ref, CommunityPhotoKey key) { return loadPhoto(std::move(ref), key); },
    Lifetime::KeepAlive};
} // namespace

const Provider<std::shared_ptr<CommunityImageCache>> &communityImageCacheProvider =
    communityImageCacheProviderInstance;
const FutureProviderFamily<QByteArray, CommunityPhotoKey, CommunityPhotoKeyHash> &communityPhotoProvider =
    communityPhotoProviderInstance;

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
        key.preview = true;
        watch(communityPhotoProvider(key), [this](const AsyncValue<QByteArray> &value) {
            m_provided = value;
            rebuild();
        });
    });
}

void CommunityPhotoState::rebuild()
{
    const std::optional<QByteArray> held = m_cache ? m_cache->peek(m_key.post, m_key.image, true) : std::nullopt;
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
    try {
        const QByteArray bytes = co_await c.future(communityPhotoProvider(key));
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
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, std::max(1, int(qint64(size.height()) * maxWidth / size.width()))));
    return reader.read();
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

void PhotoBytesImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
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
