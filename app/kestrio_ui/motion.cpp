/*
 * Answers whether haptics are on for an item by climbing the item tree to the nearest scope, and
 * paints a picture cropped into a circle. A new source starts a load, which either decodes at once
 * from a file, a resource or a data URL, or asks an asynchronous image provider and waits for its
 * finished signal. Both ways end alike: keep the image, set Ready, schedule a repaint. The old
 * image is replaced only by one that decoded, or cleared by an empty source, so it can still be
 * painted during Loading.
 */
#include "kestrio_ui/motion.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

namespace velmora {

void QelHapticsScope::setHapticsEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit hapticsEnabledChanged();
}

namespace {
// Above the item in the tree of the page it belongs to: a popup's content hangs in the window's
// overlay layer, so its way up goes on from the item the popup was declared in.
const QQuickItem *upFrom(const QQuickItem *item)
{
    if (item->inherits("QQuickPopupItem")) {
        // The popup is found through QObject parents, because the visual parents of its content
        // lead into the overlay and miss it. A popup without a parent item ends the search, and
        // the visual parent is used after all.
        for (const QObject *o = item->parent(); o; o = o->parent()) {
            if (o->inherits("QQuickPopup")) {
                if (auto *declaredIn = o->property("parent").value<QQuickItem *>())
                    return declaredIn;
                break;
            }
        }
    }
    return item->parentItem();
}
} // namespace

bool QelHapticsScope::enabledOf(const QQuickItem *item)
{
    // The walk starts at the item itself, so a scope passed in answers with its own flag, and a
    // null item gives true.
    for (const QQuickItem *p = item; p; p = upFrom(p)) {
        if (const auto *scope = qobject_cast<const QelHapticsScope *>(p))
            return scope->hapticsEnabled();
    }
    return true;
}

QelRoundImage::QelRoundImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QelRoundImage::~QelRoundImage()
{
    if (m_response) {
        // The connection is cut first, since a cancelled response may still emit finished, which
        // must not reach an item being destroyed.
        m_response->disconnect(this);
        m_response->cancel();
        m_response->deleteLater();
    }
}

void QelRoundImage::setSource(const QUrl &url)
{
    if (url == m_source)
        return;
    m_source = url;
    emit sourceChanged();
    load();
}

void QelRoundImage::setCircle(bool on)
{
    if (on == m_circle)
        return;
    m_circle = on;
    update();
    emit sourceChanged();
}

void QelRoundImage::setStatus(Status s)
{
    if (s == m_status)
        return;
    m_status = s;
    emit statusChanged();
}

void QelRoundImage::load()
{
    if (m_response) {
        // A response still under way belongs to the former source; left connected, its late finish
        // would put the old picture over the new one.
        m_response->disconnect(this);
        m_response->cancel();
        m_response->deleteLater();
        m_response = nullptr;
    }
    if (m_source.isEmpty()) {
        m_image = {};
        setStatus(Null);
        update();
        return;
    }
    // The provider is asked for device pixels: an item of 40 by 40 at ratio 2 asks for 80 by 80.
    const QSize want = (size() * (window() ? window()->devicePixelRatio() : 1.0)).toSize();
    if (m_source.scheme() == QLatin1String("image")) {
        QQmlEngine *engine = qmlEngine(this);
        // The URL's host names the provider. One that is not asynchronous fails the cast and ends
        // in Error, as does an item without an engine.
        auto *provider =
            engine ? dynamic_cast<QQuickAsyncImageProvider *>(engine->imageProvider(m_source.host()))
                   : nullptr;
        if (!provider) {
            setStatus(Error);
            return;
        }
        setStatus(Loading);
        // The path starts with a slash that is not part of the id, so /u7 is requested as u7.
        m_response = provider->requestImageResponse(m_source.path().mid(1), want);
        connect(m_response, &QQuickImageResponse::finished, this, &QelRoundImage::finishResponse);
        return;
    }
    QImage image;
    if (m_source.scheme() == QLatin1String("data")) {
        // A picked picture's preview ("data:image;base64,..."), prepared and size-limited by its page.
        const QByteArray text = m_source.toString(QUrl::FullyEncoded).toLatin1();
        const qsizetype comma = text.indexOf(',');
        // Percent escapes are undone before the base64 step, which would otherwise read the digits
        // of an escape such as %2B as data. Text without the base64 mark leaves the image null and
        // ends in Error.
        if (comma > 0 && text.left(comma).endsWith(";base64"))
            image.loadFromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(text.mid(comma + 1))));
    } else {
        QString path = m_source.isLocalFile() ? m_source.toLocalFile() : QString();
        // QImage reads resources under a colon prefix, so the path /a.png becomes :/a.png. A
        // scheme that is neither local nor qrc leaves the path empty, and the load fails.
        if (m_source.scheme() == QLatin1String("qrc"))
            path = QLatin1Char(':') + m_source.path();
        image.load(path);
    }
    if (image.isNull()) {
        setStatus(Error);
        return;
    }
    m_image = image;
    setStatus(Ready);
    update();
}

void QelRoundImage::finishResponse()
{
    // The member is cleared before any signal goes out, so a load started from a status handler
    // finds no response to cancel, and this method alone deletes it.
    QQuickImageResponse *r = m_response;
    m_response = nullptr;
    if (!r)
        return;
    const QString error = r->errorString();
    QImage image;
    if (error.isEmpty()) {
        // The factory belongs to the caller, so it is deleted here once the image has been taken
        // from it.
        if (QQuickTextureFactory *f = r->textureFactory()) {
            image = f->image();
            delete f;
        }
    }
    r->deleteLater();
    if (image.isNull()) {
        setStatus(Error);
        return;
    }
    m_image = image;
    setStatus(Ready);
    update();
}

void QelRoundImage::paint(QPainter *painter)
{
    if (m_image.isNull() || m_status == Error)
        return;
    const QRectF box = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // A non-empty clip circle wins over the item's own and applies even when circle is off. In a
    // box that is not square the item's own clip is an ellipse.
    if (!m_clipCircle.isEmpty() || m_circle) {
        QPainterPath clip;
        clip.addEllipse(m_clipCircle.isEmpty() ? box : m_clipCircle);
        painter->setClipPath(clip);
    }
    // Cover: scale to fill, crop the overflow around the centre.
    const QSizeF img = m_image.size();
    // The larger ratio makes both sides cover the box. A 400 by 200 image in a 100 by 100 box gets
    // max(0.25, 0.5) = 0.5, so a 200 by 200 part is shown, starting at x 100 and y 0.
    const qreal scale = std::max(box.width() / img.width(), box.height() / img.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF src((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2, shown.width(),
                     shown.height());
    painter->drawImage(box, m_image, src);
}

} // namespace velmora
