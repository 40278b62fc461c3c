#pragma once

// The peer connection of a one-to-one call: the local microphone and camera, a second video
// transceiver for the screen, the offer/answer and candidate exchange tagged with revisions,
// ICE restarts, the screen section's bandwidth rewrite and a probe of received media.
//
//   auto peer = co_await WebRtcPeer::create(backends, std::move(setup));
//   co_await peer->negotiate();             // the caller offers; the callee only answers
//   co_await peer->handleSignal(signal);    // a description or candidate of the other side
//
// Only the caller makes offers: the caller ignores offers, the callee adopts the caller's
// screen transceiver (the last video section). Every operation but create, close,
// resetMediaProbe and screenSender runs through one serial queue.

#include "calls/call_media.h"
#include "calls/peer_connection.h"
#include "core/api/random.h"
#include "core/async/shared_result.h"

#include <QMap>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace velmora {

class Clock;
class ShareTuner;

struct WebRtcPeerOptions {
    Clock *clock = nullptr; // the system clock when none
    RandomSource random;    // the secure source when none
};

class WebRtcPeer final : public CallPeer, public std::enable_shared_from_this<WebRtcPeer> {
    struct Token {};

public:
    static constexpr int kMaxCandidates = 128;
    static constexpr int kMaxUfrags = 8;
    static constexpr std::chrono::microseconds kRestartGuard{15'000'000};

    using Options = WebRtcPeerOptions;

    // Fails with the error of the failed step after closing what was built.
    static QCoro::Task<std::shared_ptr<WebRtcPeer>> create(PeerConnectionFactory backends, CallPeerSetup setup,
                                                           Options options = {});
    // A factory for the controller over these connections.
    static CallPeerFactory factory(PeerConnectionFactory backends, Options options = {});

    WebRtcPeer(Token, std::shared_ptr<PeerConnectionBackend> connection, CallPeerSetup setup, Options options);
    ~WebRtcPeer() override;

    QCoro::Task<> handleSignal(Json signal) override;
    QCoro::Task<> negotiate(bool restart = false) override;
    QCoro::Task<bool> mediaFlowing() override;
    void resetMediaProbe() override;
    QCoro::Task<> setIceServers(std::vector<Json> servers) override;
    QCoro::Task<bool> setScreenTrack(std::shared_ptr<MediaTrack> track) override;
    QCoro::Task<> setCameraSending(bool on) override;
    // Not queued; the tuner's steps run in the queue.
    void applyShareEncoding(std::optional<ShareEncoding> encoding) override;
    QCoro::Task<> close() override;
    std::shared_ptr<RtpSender> screenSender() const;

    bool isClosed() const { return m_closed; }
    const std::shared_ptr<ShareTuner> &shareTuner() const { return m_tuner; }
    const std::optional<QString> &screenMid() const { return m_screenMid; }
    const std::optional<QString> &localRevision() const { return m_localRevision; }
    int pendingRemoteCandidates() const { return int(m_pendingRemote.size()); }

    // The mid of the last video section of an SDP.
    static std::optional<QString> lastVideoMid(const QString &sdp);
    // Raises the bandwidth of the section with this mid (see the definition); with no mid the
    // SDP is returned as it is.
    static QString rewriteScreenSdp(const QString &sdp, const std::optional<QString> &screenMid);
    // The number before the first "-" of a revision; 0 when there is none.
    static qint64 revisionGeneration(const std::optional<QString> &revision);

private:
    template <typename T> QCoro::Task<T> enqueue(std::function<QCoro::Task<T>()> action);
    QCoro::Task<> enqueueVoid(std::function<QCoro::Task<>()> action);

    QCoro::Task<> doHandleSignal(Json signal);
    QCoro::Task<> doNegotiate(bool restart);
    QCoro::Task<> applyLocal(SessionDescription description, std::optional<QString> revision);
    QCoro::Task<> resendLocal();
    QCoro::Task<> addRemoteCandidate(Json signal);
    QCoro::Task<> sendDescription(std::optional<QString> revision);
    void localCandidate(const Json &candidate);
    void onTrack(std::shared_ptr<RtpTransceiver> transceiver, std::shared_ptr<MediaTrack> track,
                 std::vector<std::shared_ptr<MediaStream>> streams);
    void report(const QString &state);
    QCoro::Task<> adoptRemoteScreen(std::shared_ptr<MediaTrack> track);
    void installCallbacks();
    Json localDescriptionMap() const;
    std::optional<SessionDescription> readLocal() const;
    std::optional<SessionDescription> readRemote() const;
    qint64 nowUs() const;
    Json configuration(const std::vector<Json> &servers) const;

    std::shared_ptr<PeerConnectionBackend> m_connection;
    CallPeerSetup m_setup;
    Clock &m_clock;
    RandomSource m_random;
    std::deque<Json> m_pendingRemote;
    std::deque<Json> m_sentLocal;
    // Local ufrag → revision ("" for none), oldest inserted first.
    std::vector<std::pair<QString, QString>> m_ufragRevisions;
    SharedResult<> m_tail;
    bool m_closed = false;
    std::optional<SharedResult<>> m_closing;
    std::optional<QString> m_localRevision;
    std::optional<QString> m_remoteRevision;
    std::optional<QString> m_answeredRevision;
    qint64 m_remoteGeneration = 0;
    int m_offerCounter = 0;
    std::optional<qint64> m_lastOfferUs;
    std::optional<qint64> m_lastRestartUs;
    std::optional<QMap<QString, double>> m_lastSample;
    std::shared_ptr<RtpTransceiver> m_screenTransceiver;
    std::optional<QString> m_screenMid;
    std::shared_ptr<MediaStream> m_remoteScreen;
    std::shared_ptr<RtpSender> m_cameraSender;
    std::shared_ptr<ShareTuner> m_tuner;
};

} // namespace velmora
