#pragma once

// The client side of one group call on the media server: joins the room with the address and
// token of the join, publishes the microphone and (for video calls) the camera, reports the
// room's link states and its remote participants, and applies the viewing quality.
//
//   auto conference = co_await LiveKitConference::connect(rooms, onPeers, onState, token, url, true);
//   conference->setWatchQuality(WatchQuality::Saver);
//   co_await conference->close();

#include "calls/conference_room.h"
#include "state/settings/app_settings.h"

#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ShareTuner;

// One remote participant as the media server reports it (immutable).
class ConferenceView {
public:
    QString identity;
    std::shared_ptr<MediaTrack> camera;
    std::shared_ptr<MediaTrack> screen;
    std::optional<QSize> screenSize;
    bool speaking = false;
    bool muted = true; // also when it has no microphone publication

    bool operator==(const ConferenceView &) const = default;
};

// The media server's address as a WebSocket URL: "wss://" (an "https://" address is read as
// "wss://"); "ws://" or "http://" only for a loopback host. None for anything else.
std::optional<QString> mediaServerAddress(const QString &url);

class LiveKitConference : public std::enable_shared_from_this<LiveKitConference> {
    struct Token {};

public:
    using PeersCallback = std::function<void(QList<std::shared_ptr<ConferenceView>>)>;
    // "disconnected", "reconnecting" or "connected".
    using StateCallback = std::function<void(QString)>;

    // The connected conference with the microphone on and, for video, the camera on (or
    // `cameraUnavailable`). On a failure it closes itself and the failure is passed on.
    static QCoro::Task<std::shared_ptr<LiveKitConference>>
    connect(livekit::RoomFactory rooms, PeersCallback onPeers, StateCallback onState, QString token, QString url,
            bool video, std::function<void(const QString &)> log = {});

    LiveKitConference(Token, std::unique_ptr<livekit::Room> room, PeersCallback onPeers, StateCallback onState,
                      std::function<void(const QString &)> log);
    ~LiveKitConference();
    LiveKitConference(const LiveKitConference &) = delete;
    LiveKitConference &operator=(const LiveKitConference &) = delete;

    void setWatchQuality(WatchQuality quality);
    WatchQuality watchQuality() const { return m_watchQuality; }
    // Errors reach the caller.
    QCoro::Task<> setMic(bool on);
    // Answers the requested value, false when the camera failed (logged).
    QCoro::Task<bool> setCamera(bool on);
    QCoro::Task<> switchCamera();
    std::shared_ptr<MediaTrack> localCameraTrack() const;
    bool cameraUnavailable() const { return m_cameraUnavailable; }
    bool frontCamera() const { return m_frontCamera; }

    // Publishes a share of the source at the preset (nothing while one runs); failures reach
    // the caller.
    QCoro::Task<> startShare(ShareQuality preset, std::optional<QString> source);
    // Re-targets the running share; the capture rate only ever rises.
    QCoro::Task<> setShareQuality(ShareQuality preset);
    QCoro::Task<> stopScreenShare();
    bool isSharing() const { return m_sharing; }
    int shareCaptureRate() const { return m_captureRate; }
    const std::shared_ptr<ShareTuner> &shareTuner() const { return m_tuner; }
    // The capture of a share: the source's size when this display knows it, else 1080p.
    static livekit::ScreenCaptureOptions screenCaptureOptions(const std::optional<QString> &source,
                                                               ShareQuality preset);

    // Builds the participant list, hands it to onPeers and applies the viewing quality.
    void refreshPeers();
    // Once; later calls do nothing.
    QCoro::Task<> close();
    bool isClosed() const { return m_closed; }

    // What the participants of the room look like now (no callback).
    static QList<std::shared_ptr<ConferenceView>> viewsOf(const std::vector<livekit::RemoteParticipant> &room);

private:
    void onEvent(livekit::RoomEvent event);
    void applyViewingQuality();
    QCoro::Task<> requestQuality(QString sid, livekit::VideoQuality quality);
    void log(const QString &line) const;

    std::unique_ptr<livekit::Room> m_room;
    bool m_listening = false;
    bool m_closed = false;
    bool m_frontCamera = true;
    bool m_cameraUnavailable = false;
    StateCallback m_onState;
    WatchQuality m_watchQuality = WatchQuality::Auto;
    PeersCallback m_onPeers;
    std::function<void(const QString &)> m_log;
    bool m_sharing = false;
    std::optional<QString> m_screenSource;
    int m_captureRate = 15;
    std::shared_ptr<MediaTrack> m_screenTrack;
    std::shared_ptr<ShareTuner> m_tuner;
};

} // namespace velmora
