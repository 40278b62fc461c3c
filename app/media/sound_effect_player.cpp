/*
 * Plays short local sounds through one QSoundEffect that is reused from call to call. play()
 * restarts the sound and completes at once, without waiting for loading or for the end, which
 * completions() reports.
 */
#include "media/media_classes.h"
#include "state/audio_player.h"

#include <QSoundEffect>
#include <QUrl>

namespace velmora {

namespace {

class SoundEffectPlayer final : public AudioPlayer {
public:
    SoundEffectPlayer()
    {
        QObject::connect(&m_effect, &QSoundEffect::playingChanged, &m_effect, [this] {
            // Any change to not playing counts as a completion, including one caused by stop().
            if (!m_effect.isPlaying())
                m_completions.add(true);
        });
    }

    QCoro::Task<> play(QString file) override
    {
        m_effect.stop();
        const QUrl source = QUrl::fromLocalFile(file);
        // Setting the source only when it differs keeps a repeated sound loaded.
        if (m_effect.source() != source)
            m_effect.setSource(source);
        m_effect.setVolume(float(m_volume));
        // A sound still loading plays once it is loaded.
        m_effect.play();
        co_return;
    }
    void stop() override { m_effect.stop(); }
    void setVolume(double volume) override
    {
        m_volume = volume;
        m_effect.setVolume(float(volume));
    }
    // QSoundEffect has no playback rate, so the value is ignored.
    void setRate(double) override {}
    Stream<bool> completions() const override { return m_completions.stream(); }

private:
    QSoundEffect m_effect;
    double m_volume = 1.0;
    StreamController<bool> m_completions;
};

} // namespace

AudioPlayer *newSoundEffectPlayer()
{
    return new SoundEffectPlayer;
}

} // namespace velmora
