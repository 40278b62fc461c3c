#pragma once

// The platform's peer connection as the call's peer drives it: descriptions, candidates,
// transceivers with their senders, statistics and state reports. Served by the media engine
// (gst_peer_connection.cpp) and by a scripted fake in tests.

#include "calls/call_media.h"
#include "core/json/json.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

struct SessionDescription {
    QString type; // "offer", "answer" or "rollback"
    QString sdp;
};

// One statistics report: its id, type ("inbound-rtp", "candidate-pair", "transport", …) and
// values under their standard names ("bytesReceived", "selectedCandidatePairId", …).
struct StatsReport {
    QString id;
    QString type;
    Json values = Json::object();
};

class RtpSender {
public:
    virtual ~RtpSender() = default;
    virtual QCoro::Task<> replaceTrack(std::shared_ptr<MediaTrack> track) = 0;
    // {"encodings": [{"active", "maxBitrate", "maxFramerate", "scaleResolutionDownBy", …}],
    // "degradationPreference"}.
    virtual Json parameters() const = 0;
    virtual QCoro::Task<> setParameters(Json parameters) = 0;
    // Reports about what this sender sends ("outbound-rtp" with "frameWidth", "rid", …).
    virtual QCoro::Task<std::vector<StatsReport>> stats() { co_return std::vector<StatsReport>{}; }
    // The size of the pictures its track delivers, when the engine knows it.
    virtual std::optional<QSize> sourceSize() const { return std::nullopt; }
};

class RtpTransceiver {
public:
    virtual ~RtpTransceiver() = default;
    virtual std::optional<QString> mid() const = 0;
    virtual std::shared_ptr<RtpSender> sender() const = 0;
    virtual void setDirection(const QString &direction) = 0; // "sendrecv", "recvonly", …
};

class PeerConnectionBackend {
public:
    struct Callbacks {
        // A remote track on a transceiver, with the streams it belongs to.
        std::function<void(std::shared_ptr<RtpTransceiver>, std::shared_ptr<MediaTrack>,
                           std::vector<std::shared_ptr<MediaStream>>)>
            onTrack;
        // {"candidate", "sdpMid", "sdpMLineIndex"} of a gathered local candidate.
        std::function<void(Json)> onIceCandidate;
        std::function<void(QString)> onConnectionState;    // "new", "connecting", "connected", …
        std::function<void(QString)> onIceConnectionState; // "checking", "connected", "completed", …
    };

    virtual ~PeerConnectionBackend() = default;
    // Empty callbacks remove them.
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaTrack> track,
                                                std::shared_ptr<MediaStream> stream) = 0;
    virtual std::shared_ptr<RtpTransceiver> addVideoTransceiver(const QString &direction) = 0;
    virtual std::vector<std::shared_ptr<RtpTransceiver>> transceivers() const = 0;
    virtual QCoro::Task<SessionDescription> createOffer(bool iceRestart) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    // Throw when they cannot be read.
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual std::optional<SessionDescription> remoteDescription() const = 0;
    virtual QString signalingState() const = 0;  // "stable", "have-local-offer", …
    virtual QString connectionState() const = 0; // "connected", …
    virtual QCoro::Task<> addIceCandidate(QString candidate, std::optional<QString> sdpMid,
                                          std::optional<int> sdpMLineIndex) = 0;
    virtual QCoro::Task<std::vector<StatsReport>> stats() = 0;
    // {"iceServers": [...], "sdpSemantics": "unified-plan"}
    virtual void setConfiguration(Json configuration) = 0;
    virtual QCoro::Task<> close() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// Makes a connection with the configuration; throws when it cannot.
using PeerConnectionFactory = std::function<std::shared_ptr<PeerConnectionBackend>(Json configuration)>;

} // namespace velmora
