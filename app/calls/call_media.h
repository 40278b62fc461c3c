#pragma once

// The calls' access to this computer's microphone, camera, loudspeaker and screen, and the
// peer connection of a one-to-one call: interfaces the controller drives, served by the
// media engine and by fakes in tests.

#include "core/json/json.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

// A stream of audio and video tracks, opaque to the controller.
class MediaStream {
public:
    virtual ~MediaStream() = default;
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

// Until the media engine is built in, no device opens: calls are refused with "missing".
class WebRtcCallMedia final : public CallMedia {
public:
    QCoro::Task<std::shared_ptr<LocalMedia>> open(bool video) override;
    QCoro::Task<std::shared_ptr<MediaStream>> captureScreen(int frameRate,
                                                            std::optional<QString> sourceId) override;
    QCoro::Task<> setSpeaker(bool on) override;
};

// The peer connection of a one-to-one call. Only the caller makes offers.
class CallPeer {
public:
    virtual ~CallPeer() = default;
    // An offer, answer or candidate from the other side.
    virtual QCoro::Task<> handleSignal(Json signal) = 0;
    // Makes an offer (the caller); `restart` renews the connection.
    virtual QCoro::Task<> negotiate(bool restart = false) = 0;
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
