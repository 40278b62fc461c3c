#pragma once

// One video of the platform, played from a local file: its status, the current frame, and a
// callback on each change. Header only: the media module implements it.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace velmora {

class VideoPlayback {
public:
    struct Status {
        bool initialized = false;
        bool playing = false;
        qint64 positionMs = 0;
        qint64 durationMs = 0;
        double buffered = 0; // 0..1
        QSize size;
        QString error; // set once the file cannot be played
    };

    virtual ~VideoPlayback() = default;
    virtual void open(const QString &path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual Status status() const = 0;
    virtual QImage frame() const = 0;

    // Called on the owner's thread after every change of the status, and after each new frame.
    std::function<void()> changed;
    std::function<void()> frameArrived;
};

// The machine's video player, or, when the media module cannot be loaded, one that reports
// the reason as its error once opened.
std::unique_ptr<VideoPlayback> makeVideoPlayback();

} // namespace velmora
