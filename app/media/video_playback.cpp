/*
 * Plays a local video and exposes it as a status snapshot plus the latest frame. The player's
 * signals carry no data to the owner: they only invoke the changed callback, after which the owner
 * reads status(). Decoded frames take a second route through the sink, which stores each image and
 * then calls frameArrived.
 */
#include "media/media_classes.h"
#include "state/video_playback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace velmora {

namespace {

class QtVideoPlayback final : public VideoPlayback {
public:
    QtVideoPlayback()
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoSink(&m_sink);
        // One handler serves the status, state, position, duration, buffering and error signals,
        // so changed may run often and does not say what changed.
        const auto notify = [this] {
            if (changed)
                changed();
        };
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, notify);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player, notify);
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_player, notify);
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, &m_player, notify);
        QObject::connect(&m_player, &QMediaPlayer::bufferProgressChanged, &m_player, notify);
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player, notify);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this](const QVideoFrame &frame) {
            // Converted once per frame on arrival, so frame() just returns the stored, implicitly
            // shared image.
            m_frame = frame.toImage();
            if (frameArrived)
                frameArrived();
        });
    }
    ~QtVideoPlayback() override
    {
        // Stopping can emit state and position signals, so the callbacks are removed before it.
        changed = nullptr;
        frameArrived = nullptr;
        m_player.stop();
    }

    void open(const QString &path) override { m_player.setSource(QUrl::fromLocalFile(path)); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }
    // The 1 means a single pass, the same as QMediaPlayer::Once.
    void setLooping(bool looping) override { m_player.setLoops(looping ? QMediaPlayer::Infinite : 1); }

    Status status() const override
    {
        Status s;
        const QMediaPlayer::MediaStatus media = m_player.mediaStatus();
        // True once the media is loaded, and still true at the end, so a finished video does not
        // look unopened. LoadingMedia and StalledMedia do not count.
        s.initialized = media == QMediaPlayer::LoadedMedia || media == QMediaPlayer::BufferingMedia ||
                        media == QMediaPlayer::BufferedMedia || media == QMediaPlayer::EndOfMedia;
        s.playing = m_player.playbackState() == QMediaPlayer::PlayingState;
        s.positionMs = m_player.position();
        s.durationMs = m_player.duration();
        s.buffered = m_player.bufferProgress();
        // Taken from the last frame received, so it is empty until the first one arrives, even if
        // initialized is already true.
        s.size = m_frame.size();
        // A player error takes priority over an invalid-media status. The fallback text keeps the
        // error field from being empty when the back end gives no message, so a failure can still
        // be told from normal playback.
        if (m_player.error() != QMediaPlayer::NoError)
            s.error = m_player.errorString().isEmpty() ? QStringLiteral("playback failed") : m_player.errorString();
        else if (media == QMediaPlayer::InvalidMedia)
            s.error = QStringLiteral("the file cannot be played");
        return s;
    }
    QImage frame() const override { return m_frame; }

private:
    QMediaPlayer m_player;
    QAudioOutput m_audio;
    QVideoSink m_sink;
    QImage m_frame;
};

} // namespace

VideoPlayback *newVideoPlayback()
{
    return new QtVideoPlayback;
}

} // namespace velmora
