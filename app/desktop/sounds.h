#pragma once

#include "core/async/shared_result.h"
#include "core/state/providers.h"
#include "platform/app_assets.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class AudioPlayer;
class Clock;

// The short interface sounds: "sent.wav" for a send, "received.wav" for an arrival, the
// latter at most once within 800 ms. A new sound cuts the one playing.
class Sounds {
public:
    using MakePlayer = std::function<QCoro::Task<std::shared_ptr<AudioPlayer>>()>;

    // Without `makePlayer` the platform's sound-effect player is used.
    explicit Sounds(Clock *clock = nullptr, MakePlayer makePlayer = {}, QString assetRoot = appAssetRoot());
    ~Sounds();
    Sounds(const Sounds &) = delete;
    Sounds &operator=(const Sounds &) = delete;

    QCoro::Task<> play(QString asset);
    QCoro::Task<> playSent();
    QCoro::Task<> playReceived();
    QCoro::Task<> dispose();

private:
    Clock *m_clock;
    MakePlayer m_makePlayer;
    QString m_assetRoot;
    std::shared_ptr<AudioPlayer> m_player;
    std::optional<SharedResult<std::shared_ptr<AudioPlayer>>> m_creating;
    bool m_disposed = false;
    std::optional<qint64> m_gate; // when the gate last started
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A QSoundEffect for short sounds that take no audio focus.
std::unique_ptr<AudioPlayer> makeSoundEffectPlayer();

extern const Provider<std::shared_ptr<Sounds>> soundsProvider;

} // namespace velmora
