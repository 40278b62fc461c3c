/*
 * Runs one video player for a view and paints its frames. Setting a path schedules the player's
 * creation for the next event loop turn; after that, player callbacks and user commands lead to
 * refresh(), which copies the player's status into m_status for the getters to read. Frames take a
 * separate path: frameChanged only asks the surface to repaint, and paint() then pulls the current
 * frame.
 */
#include "ui/media_preview/video_view.h"

#include "ui/media_preview/media_rules.h"

#include <QPainter>
#include <QTimer>

namespace velmora {

namespace {

VideoViewState::Factory &videoFactory()
{
    static VideoViewState::Factory factory;
    return factory;
}

} // namespace

VideoViewState::VideoViewState(QObject *parent) : QObject(parent) {}

VideoViewState::~VideoViewState()
{
    // Stops the playback; its callbacks must not reach a half-destroyed state.
    if (m_player) {
        m_player->changed = nullptr;
        m_player->frameArrived = nullptr;
    }
}

void VideoViewState::setFactoryForTesting(Factory factory)
{
    videoFactory() = std::move(factory);
}

void VideoViewState::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    // One player for the file: started once the view has its path, on the next turn so that
    // autoplay is set as well.
    QTimer::singleShot(0, this, [this] { start(); });
}

void VideoViewState::setAutoplay(bool autoplay)
{
    if (autoplay == m_autoplay)
        return;
    m_autoplay = autoplay;
    emit autoplayChanged();
    applyAutoplay();
}

void VideoViewState::start()
{
    if (m_player || m_path.isEmpty())
        return;
    // An empty std::function tests false, so without an installed factory the machine's player is
    // made. Either may answer null, which shows as failed.
    m_player = videoFactory() ? videoFactory()() : makeVideoPlayback();
    if (!m_player) {
        m_failed = true;
        emit changed();
        return;
    }
    // Both callbacks are in place before open(), so a change reported while opening is not lost.
    m_player->changed = [this] { refresh(); };
    m_player->frameArrived = [this] { emit frameChanged(); };
    m_player->open(m_path);
    refresh();
}

void VideoViewState::refresh()
{
    if (!m_player)
        return;
    m_status = m_player->status();
    // Failure latches: a later status without an error does not clear m_failed.
    if (!m_status.error.isEmpty())
        m_failed = true;
    // Runs once, at the first ready status, so later refreshes do not override the user's pause.
    // The flag is set before the player is commanded because a callback made from within play()
    // would re-enter refresh(). The status is read again since play() or pause() may have changed
    // it.
    if (m_status.initialized && !m_wasInitialized) {
        m_wasInitialized = true;
        m_player->setLooping(false);
        applyAutoplay();
        m_status = m_player->status();
    }
    emit changed();
}

void VideoViewState::applyAutoplay()
{
    // Before the player is ready this does nothing; refresh() calls it again at the first ready
    // status.
    if (!m_player || !m_status.initialized || m_failed)
        return;
    if (m_autoplay)
        m_player->play();
    else
        m_player->pause();
}

QString VideoViewState::positionText() const
{
    return media::videoClock(m_status.positionMs);
}

QString VideoViewState::durationText() const
{
    return media::videoClock(m_status.durationMs);
}

double VideoViewState::progress() const
{
    if (m_status.durationMs <= 0)
        return 0;
    // 15000 ms of 60000 ms gives 0.25; a position beyond the duration gives 1.
    return std::clamp(double(m_status.positionMs) / double(m_status.durationMs), 0.0, 1.0);
}

double VideoViewState::aspect() const
{
    const QSize s = m_status.size;
    if (s.width() > 0 && s.height() > 0)
        return double(s.width()) / double(s.height());
    return 1.0;
}

void VideoViewState::toggle()
{
    if (!m_player)
        return;
    switch (media::videoTap(m_status.initialized, m_status.playing, m_status.positionMs, m_status.durationMs)) {
    case media::VideoTap::None:
        return;
    case media::VideoTap::Pause:
        m_player->pause();
        break;
    case media::VideoTap::RestartAndPlay:
        m_player->seek(0);
        m_player->play();
        break;
    case media::VideoTap::Play:
        m_player->play();
        break;
    }
    refresh();
}

void VideoViewState::seekTo(double fraction)
{
    if (!m_player || !m_status.initialized || m_status.durationMs <= 0)
        return;
    // A fraction of 1.2 seeks to the end, and 0.25 of 60000 ms to 15000.
    m_player->seek(qint64(std::clamp(fraction, 0.0, 1.0) * double(m_status.durationMs)));
    refresh();
}

VideoSurface::VideoSurface(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void VideoSurface::setVideo(VideoViewState *video)
{
    if (video == m_video)
        return;
    // Without this the former video would keep repainting the surface.
    disconnect(m_connection);
    m_video = video;
    if (video)
        m_connection = connect(video, &VideoViewState::frameChanged, this, [this] { update(); });
    emit videoChanged();
    update();
}

void VideoSurface::paint(QPainter *painter)
{
    if (!m_video)
        return;
    const QImage frame = m_video->frame();
    if (frame.isNull())
        return;
    // A 1920x1080 frame on an 800x800 surface becomes 800x450, drawn 175 down from the top.
    const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                       frame);
}

} // namespace velmora
