/*
 * Paints the latest picture of a stream's first video track and repaints as new ones arrive. The
 * track's callback only queues a hop to the UI thread, where takeFrame() fetches the newest
 * picture, reports a changed size and asks for the repaint that paint() answers. A track is
 * attached once the QML component is complete; a later stream change detaches the old track before
 * attaching the new one.
 */
#include "pages/calls/stream_view.h"

#include "calls/call_media.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>

namespace velmora {

QRectF streamPictureRect(QSizeF picture, QSizeF view, bool cover)
{
    if (picture.isEmpty() || view.isEmpty())
        return {};
    // A 1920x1080 picture in a 400x400 view gives ratios of about 0.208 and 0.370. Fitted, it is
    // 400x225 at (0, 87.5); covering, it is about 711x400 at (-155.6, 0), and paint() clips the
    // overhang.
    const double sx = view.width() / picture.width();
    const double sy = view.height() / picture.height();
    const double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF drawn = picture * scale;
    return QRectF(QPointF((view.width() - drawn.width()) / 2, (view.height() - drawn.height()) / 2), drawn);
}

StreamView::StreamView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFillColor(Qt::black);
    setOpaquePainting(true);
}

StreamView::~StreamView()
{
    detach();
}

void StreamView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    attach();
    m_ready = true;
    emit readyChanged();
}

void StreamView::setStream(const MediaStreamRef &stream)
{
    if (m_stream == stream)
        return;
    m_stream = stream;
    emit streamChanged();
    // Until ready the stream waits; the start-up takes the one the view then carries.
    if (m_ready) {
        detach();
        attach();
    }
}

void StreamView::setMirror(bool on)
{
    if (m_mirror == on)
        return;
    m_mirror = on;
    emit mirrorChanged();
    update();
}

void StreamView::setCover(bool on)
{
    if (m_cover == on)
        return;
    m_cover = on;
    emit coverChanged();
    update();
}

void StreamView::attach()
{
    m_track.reset();
    m_frames = nullptr;
    if (m_stream.stream)
        for (const std::shared_ptr<MediaTrack> &track : m_stream.stream->tracks())
            if (track && track->kind() == QLatin1String("video")) {
                m_track = track;
                break;
            }
    // Points into the object m_track owns, so both are dropped together. A track that offers no
    // frames leaves it null, and takeFrame() then clears the picture.
    m_frames = dynamic_cast<VideoFrames *>(m_track.get());
    if (m_frames) {
        QPointer<StreamView> self(this);
        std::shared_ptr<std::atomic<bool>> pending = m_pending;
        // On a streaming thread: one hop at a time to the UI thread.
        m_watch = m_frames->watchFrames([self, pending] {
            if (pending->exchange(true))
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, pending] {
                    // Cleared before the fetch, so a frame that lands during takeFrame() queues a
                    // new hop instead of being missed.
                    pending->store(false);
                    if (self)
                        self->takeFrame();
                },
                Qt::QueuedConnection);
        });
    }
    takeFrame();
}

void StreamView::detach()
{
    if (m_frames && m_watch)
        m_frames->unwatchFrames(m_watch);
    m_frames = nullptr;
    m_watch = 0;
    m_track.reset();
}

void StreamView::takeFrame()
{
    m_frame = m_frames ? m_frames->latestFrame() : QImage();
    const QSize size = m_frame.size();
    if (size.width() > 0 && size.height() > 0 && size != m_reported) {
        m_reported = size;
        emit sizeReported(size.width(), size.height());
    }
    update();
}

void StreamView::paint(QPainter *painter)
{
    if (!m_ready || m_frame.isNull())
        return; // the black fill
    const QRectF target = streamPictureRect(m_frame.size(), size(), m_cover);
    painter->setClipRect(QRectF(QPointF(0, 0), size()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false); // low filter quality
    if (m_mirror) {
        // Mirroring maps x to width - x; the scale alone would draw left of the item.
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(target, m_frame);
}

} // namespace velmora
