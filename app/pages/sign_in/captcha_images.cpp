#include "pages/sign_in/captcha_images.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <map>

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

} // namespace velmora
