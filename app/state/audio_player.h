#pragma once

#include "core/state/stream.h"

#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

// One audio player of the platform: a local file played from the start, stopped, its volume
// and speed, and an event each time a sound plays to its end.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Plays the file from its start, cutting what was playing; fails when it cannot be played.
    virtual QCoro::Task<> play(QString file) = 0;
    virtual void stop() = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setRate(double rate) = 0;
    // Plays the file over and over until stopped (the call tones); players without it play once.
    virtual void setLooping(bool) {}
    // One event each time a file plays to its end.
    virtual Stream<bool> completions() const = 0;
};

// The media player of the machine (created on first use, so a player never used opens no
// audio device).
std::unique_ptr<AudioPlayer> makeMediaPlayer();

} // namespace velmora
