#pragma once

// An audio player that only records what it is asked to play ("stop" for each stop); for
// tests that link the state library.

#include "state/audio_player.h"

#include <QStringList>
#include <memory>

namespace velmora::test {

class RecordingPlayer final : public AudioPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    QCoro::Task<> play(QString file) override
    {
        m_log->append(file);
        co_return;
    }
    void stop() override { m_log->append(QStringLiteral("stop")); }
    void setVolume(double) override {}
    void setRate(double) override {}
    Stream<bool> completions() const override { return m_done.stream(); }

private:
    std::shared_ptr<QStringList> m_log;
    StreamController<bool> m_done;
};

} // namespace velmora::test
