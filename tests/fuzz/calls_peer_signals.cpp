// The call peer's handling of what the other side signals (descriptions and candidates,
// whatever their shape), and the screen-section rewrite of any SDP text: the rewrite only adds
// lines, always ends in CR LF and changes nothing the second time.
#include "calls/fake_peer_connection.h"
#include "calls/webrtc_peer.h"
#include "core/time/clock.h"
#include "fuzz_support.h"
#include "support/test_support.h"

using namespace velmora;

namespace {

void checkRewrite(const QString &sdp, const std::optional<QString> &mid)
{
    const QString once = WebRtcPeer::rewriteScreenSdp(sdp, mid);
    if (!mid) {
        FUZZ_CHECK(once == sdp);
        return;
    }
    FUZZ_CHECK(once.isEmpty() || once.endsWith(QLatin1String("\r\n")));
    FUZZ_CHECK(WebRtcPeer::rewriteScreenSdp(once, mid) == once);
    (void)WebRtcPeer::lastVideoMid(sdp);
}

QCoro::Task<> feed(bool caller, std::vector<Json> incoming)
{
    FakeClock clock;
    std::shared_ptr<test::ScriptedConnection> connection;
    PeerConnectionFactory factory = [&connection](Json config) -> std::shared_ptr<PeerConnectionBackend> {
        connection = std::make_shared<test::ScriptedConnection>(std::move(config));
        return connection;
    };
    CallPeerSetup setup;
    setup.caller = caller;
    setup.local = std::make_shared<TrackStream>(
        QStringLiteral("local"),
        std::vector<std::shared_ptr<MediaTrack>>{std::make_shared<test::ScriptedTrack>(QStringLiteral("audio"))});
    setup.onSignal = [](Json) -> QCoro::Task<> { co_return; };
    setup.onState = [](QString) {};
    WebRtcPeer::Options options;
    options.clock = &clock;
    std::shared_ptr<WebRtcPeer> peer = co_await WebRtcPeer::create(factory, std::move(setup), std::move(options));
    if (caller)
        co_await peer->negotiate();
    for (Json &signal : incoming) {
        try {
            co_await peer->handleSignal(std::move(signal));
        } catch (const std::exception &) {
            // A refused candidate (an sdpMid that is neither text nor null) fails only its own step.
        }
        FUZZ_CHECK(peer->pendingRemoteCandidates() <= WebRtcPeer::kMaxCandidates);
    }
    for (const SessionDescription &remote : connection->remotes)
        FUZZ_CHECK(remote.sdp.isEmpty() || remote.sdp.endsWith(QLatin1String("\r\n")) || !peer->screenMid());
    co_await peer->close();
    FUZZ_CHECK(connection->closes == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    checkRewrite(text, std::nullopt);
    checkRewrite(text, WebRtcPeer::lastVideoMid(text));
    checkRewrite(text, QStringLiteral("2"));
    const Json input = parseJson(bytes);
    if (input.is_discarded())
        return 0;
    std::vector<Json> incoming;
    if (input.is_array())
        incoming.assign(input.begin(), input.end());
    else
        incoming.push_back(input);
    if (incoming.size() > 300)
        incoming.resize(300);
    test::runTask(feed(false, incoming));
    test::runTask(feed(true, incoming));
    return 0;
}
