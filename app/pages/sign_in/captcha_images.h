#pragma once

#include <QImage>
#include <QQuickImageProvider>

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

} // namespace velmora
