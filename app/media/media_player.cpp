/*
 * Plays local files through a QMediaPlayer that is created on first use. Volume, rate and looping
 * are kept in members, so they can be set before a player exists and are applied once it does.
 * play() is a coroutine that finishes when the file has loaded or playback has begun, and throws
 * if the file is refused; the end of playback is reported separately through completions().
 */
#include "media/media_classes.h"
#include "state/audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace velmora {

namespace {

// QMediaPlayer with its own audio output.
class MediaPlayer final : public AudioPlayer {
public:
    // Also deletes the audio output, which is the player's child, and turns the guard in a waiting
    // play() null.
    ~MediaPlayer() override { delete m_player; }

    QCoro::Task<> play(QString file) override
    {
        QMediaPlayer *player = ensure();
        player->stop();
        player->setSource(QUrl::fromLocalFile(file));
        // ensure() applies volume and loops but not the rate, so it is set here for each file.
        player->setPlaybackRate(m_rate);
        player->play();
        // The player can be deleted while the coroutine is suspended. After resuming, the loop
        // uses only this guard and no member of the object, and ends quietly if the guard is null.
        QPointer<QMediaPlayer> alive(player);
        // Loading runs in the back end: wait until the file plays or is refused.
        for (;;) {
            if (!alive)
                co_return;
            if (alive->error() != QMediaPlayer::NoError)
                throw std::runtime_error(alive->errorString().toStdString());
            const QMediaPlayer::MediaStatus status = alive->mediaStatus();
            if (status == QMediaPlayer::InvalidMedia)
                throw std::runtime_error("the file cannot be played");
            // EndOfMedia counts as success because a very short file may already be over when the
            // status is read.
            if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
                status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia ||
                alive->playbackState() == QMediaPlayer::PlayingState)
                co_return;
            // The ten seconds apply to each wait, not to the whole load: a file that moves from
            // one status to another gets a fresh period.
            const auto changed = co_await qCoro(alive.data(), &QMediaPlayer::mediaStatusChanged,
                                                std::chrono::seconds(10));
            // An empty result means the signal did not come in time. It is an error only if the
            // status is also unchanged; otherwise the loop looks at the new status.
            if (!changed && alive && alive->mediaStatus() == status)
                throw std::runtime_error("the file did not load");
        }
    }

    void stop() override
    {
        if (m_player)
            m_player->stop();
    }

    void setVolume(double volume) override
    {
        m_volume = volume;
        if (m_output)
            m_output->setVolume(float(volume));
    }

    void setRate(double rate) override
    {
        m_rate = rate;
        if (m_player)
            m_player->setPlaybackRate(rate);
    }

    void setLooping(bool on) override
    {
        m_loops = on ? QMediaPlayer::Infinite : QMediaPlayer::Once;
        if (m_player)
            m_player->setLoops(m_loops);
    }

    Stream<bool> completions() const override { return m_completions.stream(); }

private:
    QMediaPlayer *ensure()
    {
        if (m_player)
            return m_player;
        m_player = new QMediaPlayer;
        m_output = new QAudioOutput(m_player);
        m_output->setVolume(float(m_volume));
        m_player->setAudioOutput(m_output);
        m_player->setLoops(m_loops);
        // Connected once, when the player is created, so replaying does not add further completion
        // events.
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 m_completions.add(true);
                         });
        return m_player;
    }

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    double m_volume = 1.0;
    double m_rate = 1.0;
    int m_loops = QMediaPlayer::Once;
    StreamController<bool> m_completions;
};

} // namespace

AudioPlayer *newMediaPlayer()
{
    return new MediaPlayer;
}

} // namespace velmora
