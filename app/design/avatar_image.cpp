/*
 * Serves avatar pictures to the QML engine asynchronously. Each request becomes an AvatarResponse
 * that posts its load to the UI thread, where AvatarFiles fetches the bytes, and gets them posted
 * back to its own thread for decoding. The two sides share only a ResponseLink, so a response may
 * be deleted while its load is still running.
 */
#include "design/avatar_image.h"

#include "design/avatar.h"
#include "design/avatar_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <memory>

namespace velmora {

namespace {

class AvatarResponse;

// The engine may ask from its image-reader thread, while the cache lives on the UI thread:
// the load runs there and hands its bytes back through this link, cut when the response goes.
struct ResponseLink {
    // Guards response, which the destructor clears on one thread while the load reads it on
    // another.
    QMutex mutex;
    AvatarResponse *response = nullptr;
};

class AvatarResponse : public QQuickImageResponse {
public:
    AvatarResponse(AvatarFiles *files, AvatarImageSource source, QSize requested)
        : m_link(std::make_shared<ResponseLink>())
    {
        m_link->response = this;
        // The width in the id wins over the engine's requested size; with neither above 0 the
        // picture is decoded at full size.
        m_width = source.width > 0 ? source.width : requested.width();
        if (!source.valid) {
            m_error = QStringLiteral("Invalid avatar address");
            // Queued because the engine can connect to finished only once it has received the
            // response.
            QMetaObject::invokeMethod(
                this, [this] { emit finished(); }, Qt::QueuedConnection);
            return;
        }
        auto link = m_link;
        QObject *uiThread = QCoreApplication::instance();
        // Captures the link and not this, since the response may be gone before the UI thread gets
        // here.
        QMetaObject::invokeMethod(
            uiThread, [files, link, url = source.url] { start(files, link, url); }, Qt::QueuedConnection);
    }
    ~AvatarResponse() override
    {
        // Waits for a load that is just posting its result; after that no load can reach this
        // object.
        QMutexLocker lock(&m_link->mutex);
        m_link->response = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void cancel() override
    {
        // The shared download carries on for its other users; this one is done.
        if (m_done)
            return;
        m_done = true;
        m_error = QStringLiteral("Cancelled");
        emit finished();
    }

private:
    static void start(AvatarFiles *files, std::shared_ptr<ResponseLink> link, QString url)
    {
        // The coroutine outlives this lambda object, so it takes its values as parameters, which
        // are copied into its frame; captures would dangle after the first suspension.
        auto run = [](AvatarFiles *f, std::shared_ptr<ResponseLink> l, QString u) -> QCoro::Task<> {
            QByteArray bytes;
            QString error;
            try {
                bytes = co_await f->bytes(u);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // Locked only after the wait, and held while posting so that the response cannot be
            // destroyed in between.
            QMutexLocker lock(&l->mutex);
            if (AvatarResponse *r = l->response) {
                // Posted to the response's own thread; dropped if it is deleted first.
                QMetaObject::invokeMethod(
                    r, [r, bytes, error] { r->complete(bytes, error); }, Qt::QueuedConnection);
            }
        };
        run(files, std::move(link), std::move(url));
    }

    void complete(const QByteArray &bytes, const QString &error)
    {
        // A result that arrives after cancel() is dropped, so finished is not emitted a second
        // time.
        if (m_done)
            return;
        m_done = true;
        if (error.isEmpty()) {
            // Decoding happens on the response's thread, which spares the UI thread when the
            // engine asks from its reader thread.
            m_image = decodeAvatar(bytes, m_width);
            if (m_image.isNull())
                m_error = QStringLiteral("Undecodable avatar");
        } else {
            m_error = error;
        }
        emit finished();
    }

    std::shared_ptr<ResponseLink> m_link;
    int m_width = 0;
    bool m_done = false;
    QImage m_image;
    QString m_error;
};

} // namespace

AvatarImageProvider::AvatarImageProvider(AvatarFiles *files)
    : m_files(files ? files : &AvatarFiles::instance())
{
}

QQuickImageResponse *AvatarImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    return new AvatarResponse(m_files, parseAvatarImageId(id), requestedSize);
}

} // namespace velmora
