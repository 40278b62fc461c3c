#pragma once

// A video player that does what the test says and records what it was asked ("open <path>",
// "play", "pause", "seek <ms>", "loop"/"no loop"); `released` turns true when it goes.

#include "state/video_playback.h"

#include <QImage>
#include <QStringList>
#include <memory>

namespace velmora::test {

struct ScriptedVideo final : VideoPlayback {
    Status s;
    QStringList calls;
    std::shared_ptr<bool> released = std::make_shared<bool>(false);
    ~ScriptedVideo() override { *released = true; }
    void open(const QString &path) override { calls << QStringLiteral("open ") + path; }
    void play() override
    {
        calls << QStringLiteral("play");
        s.playing = true;
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        s.playing = false;
    }
    void seek(qint64 ms) override
    {
        calls << QStringLiteral("seek %1").arg(ms);
        s.positionMs = ms;
    }
    void setLooping(bool looping) override { calls << (looping ? QStringLiteral("loop") : QStringLiteral("no loop")); }
    Status status() const override { return s; }
    QImage frame() const override { return {}; }
    void emitChange()
    {
        if (changed)
            changed();
    }
};

} // namespace velmora::test
