#pragma once

// The state of a VideoViewer: one player for the file, made when the view starts and released
// with it; no looping; the autoplay rule once it is ready; the failed face on any error.

#include "state/video_playback.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace velmora {

class VideoViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool autoplay READ autoplay WRITE setAutoplay NOTIFY autoplayChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(double buffered READ buffered NOTIFY changed)
    Q_PROPERTY(double aspect READ aspect NOTIFY changed)
public:
    using Factory = std::function<std::unique_ptr<VideoPlayback>()>;
    explicit VideoViewState(QObject *parent = nullptr);
    ~VideoViewState() override;

    // Tests hand in their players; null restores the machine's.
    static void setFactoryForTesting(Factory factory);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool autoplay() const { return m_autoplay; }
    void setAutoplay(bool autoplay);
    bool initialized() const { return m_status.initialized; }
    bool playing() const { return m_status.playing; }
    bool failed() const { return m_failed; }
    QString positionText() const;
    QString durationText() const;
    double progress() const;
    double buffered() const { return m_status.buffered; }
    double aspect() const;
    QImage frame() const { return m_player ? m_player->frame() : QImage(); }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seekTo(double fraction);

signals:
    void pathChanged();
    void autoplayChanged();
    void changed();
    void frameChanged();

private:
    void start();
    void refresh();
    void applyAutoplay();

    QString m_path;
    bool m_autoplay = false;
    bool m_failed = false;
    bool m_wasInitialized = false;
    VideoPlayback::Status m_status;
    std::unique_ptr<VideoPlayback> m_player;
};

// Draws the current frame of a VideoViewState, fitted and centred.
class VideoSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::VideoViewState *video READ video WRITE setVideo NOTIFY videoChanged)
public:
    explicit VideoSurface(QQuickItem *parent = nullptr);
    VideoViewState *video() const { return m_video; }
    void setVideo(VideoViewState *video);
    void paint(QPainter *painter) override;

signals:
    void videoChanged();

private:
    QPointer<VideoViewState> m_video;
    QMetaObject::Connection m_connection;
};

} // namespace velmora
