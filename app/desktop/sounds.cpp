/*
 * Plays short sounds through one player that is created on the first play and then reused. Plays
 * that arrive during creation wait for the same shared result, and a failure is logged rather than
 * passed to the caller. After dispose() further plays do nothing.
 */
#include "desktop/sounds.h"

#include "core/state/async_value.h"
#include "core/time/clock.h"
#include "desktop/desktop_logging.h"
#include "state/audio_player.h"
#include "state/media_module.h"


namespace velmora {

namespace {

constexpr double kVolume = 0.6;
// Compared with <=, so an arrival 799 ms after the last accepted one is silent and one at 800 ms
// plays.
constexpr qint64 kReceivedGapMs = 799;

QCoro::Task<std::shared_ptr<AudioPlayer>> makeDefaultPlayer()
{
    co_return std::shared_ptr<AudioPlayer>(makeSoundEffectPlayer());
}

QCoro::Task<> createInto(Sounds::MakePlayer make, SharedResult<std::shared_ptr<AudioPlayer>> result)
{
    try {
        result.resolve(co_await make());
    } catch (...) {
        result.fail(std::current_exception());
    }
}

} // namespace

std::unique_ptr<AudioPlayer> makeSoundEffectPlayer()
{
    return loadAudioPlayer(&MediaModule::soundEffectPlayer);
}

Sounds::Sounds(Clock *clock, MakePlayer makePlayer, QString assetRoot)
    : m_clock(clock ? clock : &Clock::system()), m_makePlayer(makePlayer ? std::move(makePlayer) : makeDefaultPlayer),
      m_assetRoot(std::move(assetRoot))
{
}

Sounds::~Sounds()
{
    *m_alive = false;
}

QCoro::Task<> Sounds::play(QString asset)
{
    if (m_disposed)
        co_return;
    // The object may be destroyed during a co_await; this copy of the flag outlives it and is
    // tested before members are touched again.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        if (!m_player) {
            if (!m_creating) {
                SharedResult<std::shared_ptr<AudioPlayer>> creating;
                // Stored before creation starts, so an overlapping play finds it and does not
                // create a second player.
                m_creating = creating;
                auto running = createInto(m_makePlayer, creating);
            }
            const SharedResult<std::shared_ptr<AudioPlayer>> creating = *m_creating;
            std::shared_ptr<AudioPlayer> player = co_await creating;
            if (!*alive || m_disposed)
                co_return;
            m_player = std::move(player);
            m_creating.reset();
        }
        m_player->stop();
        m_player->setVolume(kVolume);
        co_await m_player->play(assetPath(QStringLiteral("assets/") + asset, m_assetRoot));
    } catch (...) {
        // Dropping the failed result lets the next play try to create a player again.
        if (*alive)
            m_creating.reset();
        qCWarning(lcDesktop).noquote() << QStringLiteral("Sound unavailable: ") + exceptionText(std::current_exception());
    }
}

QCoro::Task<> Sounds::playSent()
{
    return play(QStringLiteral("sent.wav"));
}

QCoro::Task<> Sounds::playReceived()
{
    const qint64 now = m_clock->nowMs();
    if (m_gate && now - *m_gate <= kReceivedGapMs)
        return []() -> QCoro::Task<> { co_return; }();
    // Silenced arrivals do not move the gate: with arrivals at 0, 500 and 900 ms, the first and
    // third play.
    m_gate = now;
    return play(QStringLiteral("received.wav"));
}

QCoro::Task<> Sounds::dispose()
{
    m_disposed = true;
    std::shared_ptr<AudioPlayer> player = std::move(m_player);
    // A player still being created is awaited and stopped too. Only locals are used after the
    // wait, so the object may be gone by then.
    if (!player && m_creating) {
        const SharedResult<std::shared_ptr<AudioPlayer>> creating = *m_creating;
        try {
            player = co_await creating;
        } catch (...) {
            co_return;
        }
    }
    if (player) {
        try {
            player->stop();
        } catch (...) {
        }
    }
}

const Provider<std::shared_ptr<Sounds>> soundsProvider{
    "soundsProvider", [](Ref &ref) {
        auto sounds = std::make_shared<Sounds>();
        ref.onDispose([sounds] { auto disposing = sounds->dispose(); });
        return sounds;
    }};

} // namespace velmora
