#pragma once

// `StreamView` draws one media stream of a call (a camera or a shared screen): the first video
// track's latest picture, fitted whole or filling and cropped, mirrored for the own camera.
// It reports the picture's size once it is known (`sizeReported`, only above 0). Painted, so
// the software scene graph (offscreen, CI) shows it too.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>

namespace velmora {

class MediaStream;
class MediaTrack;
class VideoFrames;

// A call's stream as QML passes it on (opaque there).
class MediaStreamRef {
    Q_GADGET
    QML_VALUE_TYPE(mediaStreamRef)
    Q_PROPERTY(bool present READ present CONSTANT)
public:
    MediaStreamRef() = default;
    explicit MediaStreamRef(std::shared_ptr<MediaStream> stream) : stream(std::move(stream)) {}
    bool present() const { return bool(stream); }
    bool operator==(const MediaStreamRef &other) const { return stream == other.stream; }

    std::shared_ptr<MediaStream> stream;
};

// Where a picture lands in the view: fitted whole (`cover` false) or filling it and cropped.
QRectF streamPictureRect(QSizeF picture, QSizeF view, bool cover);

class StreamView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::MediaStreamRef stream READ stream WRITE setStream NOTIFY streamChanged)
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit StreamView(QQuickItem *parent = nullptr);
    ~StreamView() override;

    MediaStreamRef stream() const { return m_stream; }
    void setStream(const MediaStreamRef &stream);
    bool mirror() const { return m_mirror; }
    void setMirror(bool on);
    bool cover() const { return m_cover; }
    void setCover(bool on);
    bool ready() const { return m_ready; }

    void paint(QPainter *painter) override;
    void componentComplete() override;
    // The picture drawn last (tests).
    const QImage &frame() const { return m_frame; }
    // Takes the track's latest picture now (the frame hop does this after each new one).
    void takeFrame();

signals:
    void streamChanged();
    void mirrorChanged();
    void coverChanged();
    void readyChanged();
    // The picture's size in pixels, whenever it changes and both sides are above 0.
    void sizeReported(double width, double height);

private:
    void attach();
    void detach();

    MediaStreamRef m_stream;
    bool m_mirror = false;
    bool m_cover = false;
    bool m_ready = false;
    std::shared_ptr<MediaTrack> m_track;
    VideoFrames *m_frames = nullptr;
    int m_watch = 0;
    std::shared_ptr<std::atomic<bool>> m_pending = std::make_shared<std::atomic<bool>>(false);
    QImage m_frame;
    QSize m_reported;
};

} // namespace velmora
