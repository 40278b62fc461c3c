#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace velmora {

// The decoded picture codes on screen, shown as "image://captcha/<id>". Pictures are
// decoded once in C++ and never handed to QML as data.
class CaptchaImages final : public QQuickImageProvider {
public:
    CaptchaImages();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Keeps the picture until dropped; ids start at 1.
    static int put(QImage image);
    static void drop(int id);
    // Adds the provider to the engine unless it has one.
    static void install(QQmlEngine *engine);
};

// The picture code a page shows: the service's uuid for it and, when its picture decoded,
// the picture held by the provider for as long as this object lives.
class ShownCaptcha {
public:
    // From the service's answer: a data URI that is not a picture leaves only the uuid.
    ShownCaptcha(const QString &imageUri, QString uuid);
    ShownCaptcha(ShownCaptcha &&other) noexcept;
    ShownCaptcha &operator=(ShownCaptcha &&other) noexcept;
    ShownCaptcha(const ShownCaptcha &) = delete;
    ShownCaptcha &operator=(const ShownCaptcha &) = delete;
    ~ShownCaptcha();

    const QString &uuid() const { return m_uuid; }
    bool hasPicture() const { return m_pictureId > 0; }
    // "image://captcha/<id>", empty without a picture.
    QString source() const;

private:
    int m_pictureId = 0;
    QString m_uuid;
};

} // namespace velmora
