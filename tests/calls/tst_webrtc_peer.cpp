// The call's peer over a scripted connection: the screen section's rewrite, revisions of
// offers and answers, early and stale candidates, restarts and the media probe.
#include "calls/webrtc_peer.h"
#include "core/time/clock.h"
#include "fake_peer_connection.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Builds a peer for either side of a call over a scripted connection and records its signals,
// states and streams in order. Tests play the other side with handleSignal() and play the browser
// engine by calling the connection's callbacks. The callbacks point into the rig, so it must not
// move.
struct PeerRig {
    FakeClock clock;
    std::shared_ptr<ScriptedConnection> connection;
    std::shared_ptr<WebRtcPeer> peer;
    QList<Json> sent;
    QStringList states;
    QList<std::shared_ptr<MediaStream>> screens;
    QList<std::shared_ptr<MediaStream>> remotes;
    bool failSends = false;

    explicit PeerRig(bool caller, bool video = true)
    {
        CallPeerSetup setup;
        setup.caller = caller;
        setup.iceServers = {Json{{"urls", "stun:127.0.0.1:3478"}}};
        // The caller's transceivers follow these tracks, so an audio call simply has no video
        // track in its local stream.
        setup.local = std::make_shared<TrackStream>(
            QStringLiteral("local"),
            video ? std::vector<std::shared_ptr<MediaTrack>>{std::make_shared<ScriptedTrack>(QStringLiteral("audio")),
                                                            std::make_shared<ScriptedTrack>(QStringLiteral("video"))}
                  : std::vector<std::shared_ptr<MediaTrack>>{std::make_shared<ScriptedTrack>(QStringLiteral("audio"))});
        setup.onState = [this](QString s) { states << s; };
        setup.onScreen = [this](std::shared_ptr<MediaStream> s) { screens << s; };
        setup.onRemote = [this](std::shared_ptr<MediaStream> s) { remotes << s; };
        setup.onSignal = [this](Json signal) -> QCoro::Task<> {
            // Recorded before the failure, so sent also holds a signal whose delivery threw.
            sent << signal;
            if (failSends)
                throw std::runtime_error("offline");
            co_return;
        };
        WebRtcPeer::Options options;
        options.clock = &clock;
        int counter = 0;
        // Counting bytes make revisions repeatable while one draw still differs from the next. The
        // counter is captured by value and lives on inside the stored function, hence the mutable.
        options.random = [counter](unsigned char *out, std::size_t n) mutable {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<unsigned char>(counter++);
        };
        // The rig shares ownership of the connection with the peer, so its counters can still be
        // read after the peer has closed it.
        PeerConnectionFactory factory = [this](Json config) -> std::shared_ptr<PeerConnectionBackend> {
            connection = std::make_shared<ScriptedConnection>(std::move(config));
            return connection;
        };
        // Creation runs to its end here, so a caller already has its transceivers when the
        // constructor returns.
        peer = runTask(WebRtcPeer::create(factory, std::move(setup), std::move(options)));
    }

    QList<Json> sentOf(const char *key) const
    {
        QList<Json> out;
        for (const Json &s : sent)
            if (s.contains(key))
                out << s;
        return out;
    }
};

// An offer with sound at mid 0, the camera at mid 1 and the screen at mid 2. The peer takes the
// last video section for the screen, so the order matters. All sections share one ICE fragment,
// which candidates are later matched against.
Json offerSignal(const QString &revision, const QString &ufrag = QStringLiteral("r1"))
{
    const QString sdp = QStringLiteral("v=0\r\nm=audio 9 RTP 111\r\na=ice-ufrag:%1\r\na=mid:0\r\n"
                                       "m=video 9 RTP 96\r\na=ice-ufrag:%1\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n"
                                       "m=video 9 RTP 96\r\na=ice-ufrag:%1\r\na=mid:2\r\na=rtpmap:96 VP8/90000\r\n")
                            .arg(ufrag);
    Json signal{{"description", {{"type", "offer"}, {"sdp", sdp.toStdString()}}}};
    // An empty revision leaves the key out altogether.
    if (!revision.isEmpty())
        signal["revision"] = revision.toStdString();
    return signal;
}

// With nullopt the signal carries no revision, and the peer can judge the candidate only by the
// ufrag in its line.
Json candidateSignal(const QString &line, const std::optional<QString> &revision)
{
    Json signal{{"candidate", {{"candidate", line.toStdString()}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
    if (revision)
        signal["revision"] = revision->toStdString();
    return signal;
}

StatsReport report(const char *id, const char *type, Json values)
{
    return StatsReport{QString::fromLatin1(id), QString::fromLatin1(type), std::move(values)};
}

} // namespace

// Each test has its own rig and clock, and signals are handled one at a time through runTask, so
// the order in the lists is the order in the test.
class TestWebRtcPeer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenSectionRewrite_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QString>("expected");
        // The camera section stands unchanged in both input and output, which proves that a
        // rewrite meant for mid 2 leaves mid 1 alone, although both use payload 96.
        const QString camera = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\n"
                                              "a=rtpmap:96 VP8/90000\r\n");
        // Payload 96 has no fmtp line and gets one after its rtpmap, 98 has one that is extended,
        // and the retransmission payload 99 stays as it is. The bandwidth line goes after c=,
        // where SDP wants it.
        QTest::newRow("only the screen section, fmtp inserted and appended")
            << QStringLiteral("v=0\r\n") + camera +
                   QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 98 99\r\nc=IN IP4 0.0.0.0\r\na=mid:2\r\n"
                                  "a=rtpmap:96 VP8/90000\r\na=rtpmap:98 H264/90000\r\n"
                                  "a=fmtp:98 profile-level-id=42e01f\r\na=rtpmap:99 rtx/90000\r\n"
                                  "a=fmtp:99 apt=96\r\n")
            << QStringLiteral("2")
            << QStringLiteral("v=0\r\n") + camera +
                   QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 98 99\r\nc=IN IP4 0.0.0.0\r\nb=AS:4000\r\n"
                                  "a=mid:2\r\na=rtpmap:96 VP8/90000\r\n"
                                  "a=fmtp:96 x-google-start-bitrate=1500;x-google-max-bitrate=4000\r\n"
                                  "a=rtpmap:98 H264/90000\r\n"
                                  "a=fmtp:98 profile-level-id=42e01f;x-google-start-bitrate=1500;"
                                  "x-google-max-bitrate=4000\r\n"
                                  "a=rtpmap:99 rtx/90000\r\na=fmtp:99 apt=96\r\n");
        // Without a c= line the bandwidth goes directly after m=. Line ends become CRLF, also
        // after the last line, which had none.
        QTest::newRow("no c= line, LF input")
            << QStringLiteral("v=0\nm=video 9 RTP 100\na=mid:v\na=rtpmap:100 AV1/90000")
            << QStringLiteral("v")
            << QStringLiteral("v=0\r\nm=video 9 RTP 100\r\nb=AS:4000\r\na=mid:v\r\na=rtpmap:100 AV1/90000\r\n"
                              "a=fmtp:100 x-google-start-bitrate=1500;x-google-max-bitrate=4000\r\n");
        // An existing b= line stops the bitrate hints as well as the limit; only the line ends are
        // changed.
        QTest::newRow("a bandwidth line keeps the section whole")
            << QStringLiteral("v=0\nm=video 9 RTP 96\nb=AS:300\na=mid:2\na=rtpmap:96 VP8/90000\n")
            << QStringLiteral("2")
            << QStringLiteral("v=0\r\nm=video 9 RTP 96\r\nb=AS:300\r\na=mid:2\r\na=rtpmap:96 VP8/90000\r\n");
        // With no screen section known the text is returned as it came, LF line ends included.
        QTest::newRow("mid unknown") << QStringLiteral("v=0\nm=video 9\na=mid:2\n") << QString()
                                     << QStringLiteral("v=0\nm=video 9\na=mid:2\n");
    }

    void screenSectionRewrite()
    {
        QFETCH(QString, sdp);
        QFETCH(QString, mid);
        QFETCH(QString, expected);
        // A null column stands for no mid at all, so the last row takes the path of an absent
        // optional.
        const std::optional<QString> screen = mid.isNull() ? std::nullopt : std::optional<QString>(mid);
        const QString once = WebRtcPeer::rewriteScreenSdp(sdp, screen);
        QCOMPARE(once, expected);
        // A second pass must change nothing. The b= line added by the first pass is what makes the
        // section count as done.
        QCOMPARE(WebRtcPeer::rewriteScreenSdp(once, screen), once);
    }

    void lastVideoMidAndGenerations()
    {
        // Lone CR line ends are accepted and the mid is trimmed. The later audio section does not
        // count, so the answer is a and not b.
        QCOMPARE(WebRtcPeer::lastVideoMid(QStringLiteral("m=video 9\ra=mid: a \rm=audio 9\ra=mid:b\r")),
                 std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(WebRtcPeer::lastVideoMid(QStringLiteral("m=audio 9\na=mid:0\n")), std::nullopt);
        // The generation is the number before the dash, used to order revisions.
        QCOMPARE(WebRtcPeer::revisionGeneration(QStringLiteral("12-ab")), 12);
        QCOMPARE(WebRtcPeer::revisionGeneration(QStringLiteral("x-12")), 0);
        // This number does not fit into 64 bits. It reads as 0, like any malformed revision, and
        // not as some wrapped value.
        QCOMPARE(WebRtcPeer::revisionGeneration(QStringLiteral("99999999999999999999-a")), 0);
        QCOMPARE(WebRtcPeer::revisionGeneration(std::nullopt), 0);
    }

    void theCallerOffersWithTheScreenTransceiver()
    {
        PeerRig rig(true);
        QCOMPARE(compactJsonText(rig.connection->configs[0]),
                 QStringLiteral(R"({"iceServers":[{"urls":"stun:127.0.0.1:3478"}],"sdpSemantics":"unified-plan"})"));
        // Sound, camera and screen get their transceivers at creation. The third is there before
        // anything is shared, which is why sharing later needs no new offer.
        QCOMPARE(rig.connection->kinds, (QStringList{"audio", "video", "video"}));
        runTask(rig.peer->negotiate());
        QCOMPARE(rig.sent.size(), 1);
        const QString revision = jsonText(rig.sent[0]["revision"]);
        // Generation 1, then 16 random bytes as 32 hex digits. The random part tells apart two
        // offers of the same generation.
        QVERIFY(QRegularExpression(QStringLiteral("^1-[0-9a-f]{32}$")).match(revision).hasMatch());
        QCOMPARE(jsonText(rig.sent[0]["description"]["type"]), QStringLiteral("offer"));
        // The mid is read from the peer's own offer, so it is known before any answer arrives.
        QCOMPARE(rig.peer->screenMid(), std::optional<QString>(QStringLiteral("2")));
        QVERIFY(runTask(rig.peer->setScreenTrack(std::make_shared<ScriptedTrack>(QStringLiteral("video")))));
        QCOMPARE(rig.connection->transceiverList[2]->out->replaced, 1);
        QCOMPARE(rig.connection->offersMade, 1); // sharing never renegotiates

        // The caller ignores offers; an answer of another revision, or one twice, is ignored.
        runTask(rig.peer->handleSignal(offerSignal(QStringLiteral("1-aa"))));
        QVERIFY(rig.connection->remotes.isEmpty());
        // The revision belongs to no offer of this peer, so the answer must not reach the
        // connection.
        Json answer{{"description", {{"type", "answer"}, {"sdp", "v=0\r\nm=video 9 RTP 96\r\na=mid:2\r\n"}}},
                    {"revision", "1-other"}};
        runTask(rig.peer->handleSignal(answer));
        QVERIFY(rig.connection->remotes.isEmpty());
        // Now the revision matches. The second delivery finds no offer waiting, and a single
        // remote description is set.
        answer["revision"] = revision.toStdString();
        runTask(rig.peer->handleSignal(answer));
        runTask(rig.peer->handleSignal(answer));
        QCOMPARE(rig.connection->remotes.size(), 1);
        // The remote side of the screen is rewritten, the local never.
        QVERIFY(rig.connection->remotes[0].sdp.contains(QLatin1String("b=AS:4000")));
        QVERIFY(!rig.connection->local->sdp.contains(QLatin1String("b=AS")));
    }

    void theCalleeAnswersOffersByGeneration()
    {
        PeerRig rig(false);
        // False means the track was not placed: a callee has no transceivers of its own and gets
        // them from the first offer.
        QVERIFY(!runTask(rig.peer->setScreenTrack(nullptr))); // no screen transceiver before the offer
        runTask(rig.peer->handleSignal(offerSignal(QStringLiteral("5-aa"))));
        QCOMPARE(rig.connection->answersMade, 1);
        QCOMPARE(rig.peer->screenMid(), std::optional<QString>(QStringLiteral("2")));
        // A transceiver made by a remote offer starts out receive-only. The callee sets it to both
        // ways before answering, so that it can share its own screen without another round of
        // offers.
        QCOMPARE(rig.connection->transceiverList[2]->direction, QStringLiteral("sendrecv"));
        QVERIFY(rig.connection->remotes[0].sdp.contains(QLatin1String("b=AS:4000")));
        // The answer repeats the revision of its offer, which is how the caller matches the two.
        QCOMPARE(jsonText(rig.sent.last()["revision"]), QStringLiteral("5-aa"));
        QCOMPARE(jsonText(rig.sent.last()["description"]["type"]), QStringLiteral("answer"));

        // An older generation is ignored.
        runTask(rig.peer->handleSignal(offerSignal(QStringLiteral("3-bb"))));
        QCOMPARE(rig.connection->remotes.size(), 1);

        // The same offer again: the answer and its candidates go out again, nothing new is made.
        rig.connection->callbacks.onIceCandidate(
            Json{{"candidate", "candidate:1 1 UDP 1 127.0.0.1 5000 typ host ufrag au1"}, {"sdpMid", "0"},
                 {"sdpMLineIndex", 0}});
        // The answer and one candidate; the ignored offer of generation 3 produced no signal.
        QCOMPARE(rig.sent.size(), 2);
        rig.sent.clear();
        // A repeated offer means the other side may have missed the answer. Making a new one would
        // change the ICE fragment, so the stored answer goes out again, followed by its candidate
        // under the same revision.
        runTask(rig.peer->handleSignal(offerSignal(QStringLiteral("5-aa"))));
        QCOMPARE(rig.connection->answersMade, 1);
        QCOMPARE(rig.connection->remotes.size(), 1);
        QCOMPARE(rig.sent.size(), 2);
        QCOMPARE(jsonText(rig.sent[0]["description"]["type"]), QStringLiteral("answer"));
        QCOMPARE(jsonText(rig.sent[1]["candidate"]["candidate"]).right(3), QStringLiteral("au1"));
        QCOMPARE(jsonText(rig.sent[1]["revision"]), QStringLiteral("5-aa"));
        // With the transceiver in place the same call succeeds, even with a null track.
        QVERIFY(runTask(rig.peer->setScreenTrack(nullptr)));
    }

    void earlyCandidatesWaitForTheirDescription()
    {
        PeerRig rig(false);
        // No offer has come yet, so all of these are queued. The revision is not checked at this
        // point: number 129 takes up a place although it belongs to an older one.
        for (int i = 0; i < 130; ++i)
            runTask(rig.peer->handleSignal(
                candidateSignal(QStringLiteral("candidate:%1 1 UDP 1 127.0.0.1 %1 typ host").arg(i),
                                i == 129 ? std::optional<QString>(QStringLiteral("4-old"))
                                         : std::optional<QString>(QStringLiteral("5-aa")))));
        // The queue holds 128 and drops the oldest first, so 130 arrivals leave numbers 2 to 129.
        QCOMPARE(rig.peer->pendingRemoteCandidates(), 128);
        runTask(rig.peer->handleSignal(offerSignal(QStringLiteral("5-aa"))));
        // 0 and 1 fell out, 129 is of another revision.
        QCOMPARE(rig.connection->added.size(), 127);
        // First and last together show that the queue is applied in the order of arrival.
        QVERIFY(rig.connection->added.first().startsWith(QLatin1String("candidate:2 ")));
        QVERIFY(rig.connection->added.last().startsWith(QLatin1String("candidate:128 ")));
        // Applied at once now; one of another ICE generation is dropped; a bad sdpMid fails.
        runTask(rig.peer->handleSignal(candidateSignal(QStringLiteral("candidate:x 1 UDP 1 h 1 typ host ufrag r1"), {})));
        runTask(rig.peer->handleSignal(candidateSignal(QStringLiteral("candidate:y 1 UDP 1 h 1 typ host ufrag zz"), {})));
        QCOMPARE(rig.connection->added.size(), 128);
        // A number where sdpMid should be a string makes the handling throw, and the exception
        // reaches whoever passed the signal in.
        Json bad = candidateSignal(QStringLiteral("candidate:z"), {});
        bad["candidate"]["sdpMid"] = 3;
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(rig.peer->handleSignal(bad)));
        // The queue goes on after a failure.
        runTask(rig.peer->handleSignal(candidateSignal(QStringLiteral("candidate:w"), QStringLiteral("5-aa"))));
        QCOMPARE(rig.connection->added.size(), 129);
    }

    void restartsWithinFifteenSecondsResend()
    {
        PeerRig rig(true);
        runTask(rig.peer->negotiate());
        const QString first = jsonText(rig.sent[0]["revision"]);
        // The answer settles the first offer, so the restart below begins from a stable
        // connection.
        runTask(rig.peer->handleSignal(
            Json{{"description", {{"type", "answer"}, {"sdp", "a=ice-ufrag:a1\r\n"}}}, {"revision", first.toStdString()}}));
        // The argument asks for an ICE restart: a new offer with the next generation, 2, and a
        // fresh local fragment, ou2.
        runTask(rig.peer->negotiate(true));
        QCOMPARE(rig.connection->offersMade, 2);
        const QString second = jsonText(rig.sent.last()["revision"]);
        QVERIFY(second.startsWith(QLatin1String("2-")));
        QVERIFY(rig.connection->local->sdp.contains(QLatin1String("a=ice-ufrag:ou2")));
        // A candidate of the first offer's fragment belongs to an older description.
        rig.connection->callbacks.onIceCandidate(Json{{"candidate", "candidate:1 1 UDP 1 h 1 typ host ufrag ou1"}});
        rig.connection->callbacks.onIceCandidate(Json{{"candidate", "candidate:2 1 UDP 1 h 1 typ host ufrag ou2"}});
        // Emptied so that only what the repeated restart sends is counted.
        rig.sent.clear();
        rig.clock.advance(14s);
        runTask(rig.peer->negotiate(true));
        QCOMPARE(rig.connection->offersMade, 2);
        // The stored offer and the one candidate kept for it. The ou1 candidate is not among them,
        // as it was dropped when it arrived.
        QCOMPARE(rig.sent.size(), 2);
        QCOMPARE(jsonText(rig.sent[0]["revision"]), second);
        QVERIFY(jsonText(rig.sent[1]["candidate"]["candidate"]).endsWith(QLatin1String("ou2")));
        // Past the guard a restart offers anew, rolling the pending offer back.
        rig.clock.advance(2s);
        runTask(rig.peer->negotiate(true));
        QCOMPARE(rig.connection->offersMade, 3);
        // The second offer was never answered, so the connection still waits for an answer; the
        // rollback returns it to stable before the third offer.
        QVERIFY(rig.connection->locals.contains(QStringLiteral("rollback")));
    }

    // Media counts as flowing when a counter has grown since the previous call, so each call both
    // judges and stores a new sample. The order of the calls below is therefore part of the test.
    void theProbeNeedsTwoSamplesThatGrew()
    {
        PeerRig rig(true);
        QVERIFY(!runTask(rig.peer->mediaFlowing())); // not connected
        rig.connection->connection = QStringLiteral("connected");
        // The transport report names pair p as selected. The steps below change entries by index:
        // 1 is that pair, 2 another pair, 3 the received media and 4 a report about the remote
        // side.
        rig.connection->reports = {
            report("t", "transport", {{"selectedCandidatePairId", "p"}}),
            report("p", "candidate-pair", {{"state", "succeeded"}, {"bytesReceived", 10}, {"responsesReceived", 1}}),
            report("q", "candidate-pair", {{"state", "in-progress"}, {"bytesReceived", 10}}),
            report("i", "inbound-rtp", {{"bytesReceived", 100}, {"packetsReceived", 5}}),
            report("r", "inbound-rtp", {{"isRemote", true}, {"bytesReceived", 1}})};
        QVERIFY(!runTask(rig.peer->mediaFlowing())); // the first only samples
        QVERIFY(!runTask(rig.peer->mediaFlowing())); // nothing grew
        // Growth in either of these two must not count, since neither says that anything arrived
        // on the path in use.
        rig.connection->reports[2].values["bytesReceived"] = 99; // not the selected pair
        rig.connection->reports[4].values["bytesReceived"] = 99; // a remote report
        QVERIFY(!runTask(rig.peer->mediaFlowing()));
        // A response on the selected pair is enough, even while no media packet has come.
        rig.connection->reports[1].values["responsesReceived"] = 2;
        QVERIFY(runTask(rig.peer->mediaFlowing()));
        rig.connection->reports[3].values["packetsReceived"] = 6;
        QVERIFY(runTask(rig.peer->mediaFlowing()));
        // Forgets the stored sample, so the next call can only take a first one and says no,
        // although the packet count has grown.
        rig.peer->resetMediaProbe();
        rig.connection->reports[3].values["packetsReceived"] = 7;
        QVERIFY(!runTask(rig.peer->mediaFlowing()));
    }

    // The connection's remote stream gains its video after its sound, as the same object:
    // each arrival is a new stream (the call screen attaches to the video of a new one).
    void eachRemoteTrackHandsOnANewStream()
    {
        PeerRig rig(false);
        auto &cb = rig.connection->callbacks;
        auto stream = std::make_shared<TrackStream>(QStringLiteral("remote"));
        auto audio = std::make_shared<ScriptedTrack>(QStringLiteral("audio"));
        auto video = std::make_shared<ScriptedTrack>(QStringLiteral("video"));
        // The same stream object is extended in place, as a real connection does it, so handing it
        // on directly would give the receiver the same pointer twice.
        stream->addTrack(audio);
        cb.onTrack(nullptr, audio, {stream});
        stream->addTrack(video);
        cb.onTrack(nullptr, video, {stream});
        QCOMPARE(rig.remotes.size(), 2);
        QVERIFY(rig.remotes[0] != rig.remotes[1]);
        // The first stream still has its one track after the video was added to the source, so it
        // is a snapshot and not a view.
        QCOMPARE(rig.remotes[0]->tracks().size(), size_t(1));
        // Only the stream is new. The tracks are the same objects, in the same order, and the id
        // is kept.
        QCOMPARE(rig.remotes[1]->tracks(), (std::vector<std::shared_ptr<MediaTrack>>{audio, video}));
        QCOMPARE(rig.remotes[1]->id(), QStringLiteral("remote"));
    }

    void statesScreensAndClose()
    {
        PeerRig rig(true);
        runTask(rig.peer->negotiate());
        auto &cb = rig.connection->callbacks;
        // Completed is reported as connected, checking as nothing, and the loss comes from the
        // other callback, so three events make two states.
        cb.onIceConnectionState(QStringLiteral("completed"));
        cb.onIceConnectionState(QStringLiteral("checking"));
        cb.onConnectionState(QStringLiteral("disconnected"));
        QCOMPARE(rig.states, (QStringList{"connected", "disconnected"}));
        auto track = std::make_shared<ScriptedTrack>(QStringLiteral("video"));
        // The transceiver decides where a track goes: the third one is the screen, so it reaches
        // onScreen. The same track arriving again must not open a second stream.
        cb.onTrack(rig.connection->transceiverList[2], track, {});
        cb.onTrack(rig.connection->transceiverList[2], track, {});
        runTask(rig.peer->setIceServers({})); // after the queued screen steps
        QCOMPARE(rig.screens.size(), 1);
        // The track came without a stream, so the peer makes one itself and gives it an id of its
        // own.
        QVERIFY(rig.screens[0]->id().startsWith(QLatin1String("screen-")));
        QCOMPARE(compactJsonText(rig.connection->configs.last()),
                 QStringLiteral(R"({"iceServers":[],"sdpSemantics":"unified-plan"})"));
        // A failed send of a current candidate reports an error.
        rig.failSends = true;
        // The fragment ou1 is that of the current offer. A candidate of an older one would be
        // dropped unsent and could not fail.
        cb.onIceCandidate(Json{{"candidate", "candidate:1 1 UDP 1 h 1 typ host ufrag ou1"}});
        // The callback returns before the send has failed, so the check keeps the event loop
        // running until the state arrives.
        QTRY_COMPARE(rig.states.last(), QStringLiteral("error"));
        rig.failSends = false;

        // Turning the camera off only clears the active flag of the second transceiver's encoding;
        // the track stays and nothing is negotiated.
        runTask(rig.peer->setCameraSending(false));
        const Json params = rig.connection->transceiverList[1]->out->params;
        QCOMPARE(compactJsonText(params), QStringLiteral(R"({"encodings":[{"active":false}]})"));
        // The flag already has this value, so the parameters are not written a second time.
        runTask(rig.peer->setCameraSending(false));
        QCOMPARE(rig.connection->transceiverList[1]->out->writes, 1);

        // A QCoro task starts when it is called, so the second close comes after the first has
        // begun. Both must finish, with the connection closed and disposed of only once.
        auto closing = rig.peer->close();
        runTask(rig.peer->close());
        runTask(std::move(closing));
        QCOMPARE(rig.connection->closes, 1);
        QCOMPARE(rig.connection->disposals, 1);
        QCOMPARE(track->stops, 1); // the remote screen stream was disposed
        // After closing, a late request is answered with false or null instead of an exception, so
        // callers need not check first.
        QVERIFY(!runTask(rig.peer->setScreenTrack(nullptr)));
        QVERIFY(!rig.peer->screenSender());
        // The callbacks are cleared, so an event the connection still sends cannot reach a closed
        // peer.
        QVERIFY(!rig.connection->callbacks.onConnectionState && !rig.connection->callbacks.onTrack);
    }
};

QTEST_GUILESS_MAIN(TestWebRtcPeer)
#include "tst_webrtc_peer.moc"
