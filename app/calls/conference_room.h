#pragma once

// One room of the group-call media server as the conference drives it: connect with the
// address and token of the join, the local microphone and camera, the remote participants
// with their track publications, video quality requests and the room's events. Served by our
// client of the server's signalling protocol (media_server_room.h) and by a fake in tests.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class MediaTrack;
class RtpSender;

namespace livekit {

enum class TrackSource { unknown, camera, microphone, screenShare, screenShareAudio };
enum class VideoQuality { low, medium, high };

// What the room reports after a change; every event also refreshes the participants.
enum class RoomEvent { disconnected, reconnecting, reconnected, participants, tracks, speakers, other };

// One published track of a remote participant, as the room knows it now.
struct RemotePublication {
    QString sid;
    QString kind; // "audio" or "video"
    TrackSource source = TrackSource::unknown;
    bool subscriptionAllowed = true;
    std::shared_ptr<MediaTrack> track; // none until subscribed
    bool muted = false;
    int width = 0; // as the server reports them
    int height = 0;
    std::optional<VideoQuality> requestedQuality; // none while nothing was asked for
};

struct RemoteParticipant {
    QString sid;
    QString identity;
    bool speaking = false;
    std::vector<RemotePublication> publications; // in the server's order
};

// How a screen or window is grabbed for a share.
struct ScreenCaptureOptions {
    std::optional<QString> sourceId; // "screen:N" or "window:XID"
    int captureFrameRate = 15;
    int width = 1920;
    int height = 1080;
    int maxFrameRate = 15;
    int maxBitrate = 2'500'000;
};

// How the screen track is published: VP8, one layer (no simulcast here).
struct ScreenPublishOptions {
    int maxFrameRate = 15;
    int maxBitrate = 2'500'000;
    bool preferFramerate = false; // maintain-framerate, else maintain-resolution
};

class Room {
public:
    using Listener = std::function<void(RoomEvent)>;

    virtual ~Room() = default;
    // Events arrive on the UI thread; an empty listener removes it.
    virtual void setListener(Listener listener) = 0;
    // Fails when the server cannot be reached or refuses the token.
    virtual QCoro::Task<> connect(QString url, QString token) = 0;
    virtual bool hasLocalParticipant() const = 0;
    virtual QCoro::Task<> setMicrophoneEnabled(bool on) = 0;
    // Fails when the camera cannot be opened or published.
    virtual QCoro::Task<> setCameraEnabled(bool on) = 0;
    // The track of the first local publication from the camera, or none.
    virtual std::shared_ptr<MediaTrack> localCameraTrack() const = 0;
    virtual QCoro::Task<> setCameraFacing(bool front) = 0;
    virtual std::vector<RemoteParticipant> remoteParticipants() const = 0;
    // Asks the server for one layer of a subscribed video.
    virtual QCoro::Task<> setVideoQuality(QString trackSid, VideoQuality quality) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<> dispose() = 0;

    // Screen sharing; a room that cannot share fails these.
    // A local screen-share track, not yet published.
    virtual QCoro::Task<std::shared_ptr<MediaTrack>> createScreenTrack(ScreenCaptureOptions options);
    virtual QCoro::Task<> publishScreenTrack(std::shared_ptr<MediaTrack> track, ScreenPublishOptions options);
    // The sender that carries a published track, or none.
    virtual std::shared_ptr<RtpSender> senderOf(const std::shared_ptr<MediaTrack> &track) const;
    virtual QCoro::Task<> restartScreenCapture(std::shared_ptr<MediaTrack> track, ScreenCaptureOptions options);
    // Off unpublishes the screen track and stops it.
    virtual QCoro::Task<> disableScreenShare();
};

using RoomFactory = std::function<std::unique_ptr<Room>()>;

} // namespace livekit
} // namespace velmora
