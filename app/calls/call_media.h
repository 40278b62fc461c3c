#pragma once

// The calls' access to this computer's microphone, camera, loudspeaker and screen, and the
// peer connection of a one-to-one call: interfaces the controller drives, served by the
// media engine and by fakes in tests.

#include "calls/share_encoding.h"
#include "core/json/json.h"

#include <QImage>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

// One audio or video source: a device, a screen capture or what a peer receives.
class MediaTrack {
public:
    virtual ~MediaTrack() = default;
    virtual QString kind() const = 0; // "audio" or "video"
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;
    // Releases the source; the track carries nothing afterwards.
    virtual void stop() = 0;
};

// The pictures of a video track for the views: the latest one, and a call after each new one
// (made on any thread; the views hop to their own).
class VideoFrames {
public:
    virtual ~VideoFrames() = default;
    virtual QImage latestFrame() const = 0;
    virtual int watchFrames(std::function<void()> onFrame) = 0;
    virtual void unwatchFrames(int watch) = 0;
};

// A stream of audio and video tracks.
class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual QString id() const { return {}; }
    virtual std::vector<std::shared_ptr<MediaTrack>> tracks() const { return {}; }
    virtual void dispose() {}
};

// A stream made here around tracks (the remote screen, a local capture).
class TrackStream final : public MediaStream {
public:
    explicit TrackStream(QString id, std::vector<std::shared_ptr<MediaTrack>> tracks = {})
        : m_id(std::move(id)), m_tracks(std::move(tracks))
    {
    }
    QString id() const override { return m_id; }
    std::vector<std::shared_ptr<MediaTrack>> tracks() const override { return m_tracks; }
    void addTrack(std::shared_ptr<MediaTrack> track) { m_tracks.push_back(std::move(track)); }
    // Stops every track once, ignoring failures.
    void dispose() override;

private:
    QString m_id;
    std::vector<std::shared_ptr<MediaTrack>> m_tracks;
    bool m_disposed = false;
};

// Devices could not be opened; the reason is "denied", "missing" or "busy".
class MediaUnavailable : public std::exception {
public:
    explicit MediaUnavailable(QString reason)
        : m_reason(std::move(reason)), m_what("MediaUnavailable(" + m_reason.toStdString() + ")")
    {
    }
    const QString &reason() const noexcept { return m_reason; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_reason;
    std::string m_what;
};

// The microphone and camera of one call, for the call's lifetime.
class LocalMedia {
public:
    virtual ~LocalMedia() = default;
    virtual std::shared_ptr<MediaStream> stream() const = 0;
    virtual bool hasVideo() const = 0;
    virtual void setMic(bool on) = 0;
    virtual void setCamera(bool on) = 0;
    virtual QCoro::Task<> switchCamera() = 0;
    // Runs once; a second call waits for the same disposal.
    virtual QCoro::Task<> dispose() = 0;
};

class CallMedia {
public:
    virtual ~CallMedia() = default;
    // Fails with MediaUnavailable.
    virtual QCoro::Task<std::shared_ptr<LocalMedia>> open(bool video) = 0;
    virtual QCoro::Task<std::shared_ptr<MediaStream>> captureScreen(int frameRate,
                                                                    std::optional<QString> sourceId) = 0;
    virtual QCoro::Task<> setSpeaker(bool on) = 0;
};

// The reason of a MediaUnavailable for a platform error text, in any letter case: "denied",
// "missing" or "busy".
QString mediaUnavailableReason(const QString &errorText);


// The peer connection of a one-to-one call. Only the caller makes offers.
class CallPeer {
public:
    virtual ~CallPeer() = default;
    // An offer, answer or candidate from the other side.
    virtual QCoro::Task<> handleSignal(Json signal) = 0;
    // Makes an offer (the caller); `restart` renews the connection.
    virtual QCoro::Task<> negotiate(bool restart = false) = 0;
    // True when the connection is up and something arrived since the previous probe; the
    // first probe after a reset only takes a sample.
    virtual QCoro::Task<bool> mediaFlowing() = 0;
    // Forgets the probe's sample and the time of the last restart.
    virtual void resetMediaProbe() = 0;
    virtual QCoro::Task<> setIceServers(std::vector<Json> servers) = 0;
    // Sends the track on the screen transceiver (none stops); false without one.
    virtual QCoro::Task<bool> setScreenTrack(std::shared_ptr<MediaTrack> track) = 0;
    virtual QCoro::Task<> setCameraSending(bool on) = 0;
    // Hands the share's target to the screen sender's tuner; none pauses the tuning.
    virtual void applyShareEncoding(std::optional<ShareEncoding> encoding) = 0;
    // Runs once; later calls wait for the same close.
    virtual QCoro::Task<> close() = 0;
};

// What a new peer is built from and reports to.
struct CallPeerSetup {
    std::vector<Json> iceServers;
    bool caller = false;
    std::shared_ptr<MediaStream> local;
    std::function<void(std::shared_ptr<MediaStream>)> onRemote;
    std::function<void(std::shared_ptr<MediaStream>)> onScreen;
    // "connected", "failed", "disconnected" or "error".
    std::function<void(QString)> onState;
    // Completes once the signal is on its way; fails when it cannot be sent.
    std::function<QCoro::Task<>(Json)> onSignal;
};

// Builds the connection and adds the local tracks; a failure closes what was half built.
using CallPeerFactory = std::function<QCoro::Task<std::shared_ptr<CallPeer>>(CallPeerSetup)>;

} // namespace velmora
