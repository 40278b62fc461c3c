/*
 * Keeps decoded captcha pictures in one process-wide map and serves them to QML by number. A
 * ShownCaptcha decodes the data URI, puts the picture in the map and holds its id; source() turns
 * that id into the URL that leads the engine back to requestImage. Destroying or overwriting the
 * ShownCaptcha drops its picture, so map entries live as long as their owner.
 */
#include "pages/sign_in/captcha_images.h"

#include "pages/sign_in/sign_in_rules.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <map>
#include <utility>

namespace velmora {

namespace {

struct Store {
    QMutex mutex;
    std::map<int, QImage> images;
    int next = 1;
};

Store &store()
{
    static Store s;
    return s;
}

} // namespace

CaptchaImages::CaptchaImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CaptchaImages::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    {
        // Qt may request images on a thread of its own while the page puts or drops one. The copy
        // shares its pixels, so scaling can run after the lock is released.
        QMutexLocker lock(&store().mutex);
        const auto it = store().images.find(id.toInt());
        if (it != store().images.end())
            image = it->second;
    }
    if (size)
        *size = image.size();
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

int CaptchaImages::put(QImage image)
{
    QMutexLocker lock(&store().mutex);
    // Ids count up and are not reused, so a new picture gets a new URL and a cached older one is
    // not shown for it.
    const int id = store().next++;
    store().images[id] = std::move(image);
    return id;
}

void CaptchaImages::drop(int id)
{
    QMutexLocker lock(&store().mutex);
    store().images.erase(id);
}

void CaptchaImages::install(QQmlEngine *engine)
{
    if (engine && !engine->imageProvider(QStringLiteral("captcha")))
        engine->addImageProvider(QStringLiteral("captcha"), new CaptchaImages);
}

ShownCaptcha::ShownCaptcha(const QString &imageUri, QString uuid) : m_uuid(std::move(uuid))
{
    if (const std::optional<QByteArray> bytes = sign_in::decodeDataUri(imageUri)) {
        QImage picture = sign_in::decodeCaptchaPicture(*bytes);
        if (!picture.isNull())
            m_pictureId = CaptchaImages::put(std::move(picture));
    }
}

// Taking the id and leaving 0 behind keeps one owner; otherwise both destructors would drop the
// same picture.
ShownCaptcha::ShownCaptcha(ShownCaptcha &&other) noexcept
    : m_pictureId(std::exchange(other.m_pictureId, 0)), m_uuid(std::move(other.m_uuid))
{
}

ShownCaptcha &ShownCaptcha::operator=(ShownCaptcha &&other) noexcept
{
    if (this != &other) {
        if (m_pictureId > 0)
            CaptchaImages::drop(m_pictureId);
        m_pictureId = std::exchange(other.m_pictureId, 0);
        m_uuid = std::move(other.m_uuid);
    }
    return *this;
}

ShownCaptcha::~ShownCaptcha()
{
    if (m_pictureId > 0)
        CaptchaImages::drop(m_pictureId);
}

QString ShownCaptcha::source() const
{
    return m_pictureId > 0 ? QStringLiteral("image://captcha/%1").arg(m_pictureId) : QString();
}

} // namespace velmora
