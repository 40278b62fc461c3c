/*
 * Stands in for devices and peer connections in call tests and records what the code under test
 * asks of them. FakeCallMedia hands out local media and screen captures, while the factory of
 * FakePeers makes one FakePeer per connection. An offer from negotiate() leaves through the
 * setup's onSignal; when the other side's signalling passes it to handleSignal(), the callee
 * answers the same way and both report their state through onState. Tests steer this with public
 * flags, which count at the moment a call reads them. The lists hold shared pointers, so objects
 * can be inspected after the controller has let them go.
 */
#pragma once

// Media for call tests: devices that open at once (or refuse with a reason), and peers that
// trade an offer and an answer through the controller's signalling and then report
// "connected".

#include "calls/call_media.h"
#include "core/async/shared_result.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmora::test {

// Adds nothing to the base class; it serves where a stream only has to exist.
struct FakeStream final : MediaStream {};

// Stopping only counts and leaves the enabled flag alone, so a test can tell a stopped track from
// a disabled one and notice a second stop.
struct FakeScreenTrack final : MediaTrack {
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return on; }
    void setEnabled(bool value) override { on = value; }
    void stop() override { ++stops; }
    bool on = true;
    int stops = 0;
};

// A captured screen: one video track; counts its disposals.
struct FakeScreenStream final : MediaStream {
    FakeScreenStream(int rate, std::optional<QString> source) : rate(rate), source(std::move(source)) {}
    // The same track on every call, so tests can compare pointers with what a peer was given.
    std::vector<std::shared_ptr<MediaTrack>> tracks() const override { return {track}; }
    // Does not stop the track; its stop count shows direct stops only.
    void dispose() override { ++disposals; }
    int rate;
    std::optional<QString> source;
    std::shared_ptr<FakeScreenTrack> track = std::make_shared<FakeScreenTrack>();
    int disposals = 0;
};

// Whether there is video is fixed at construction: setCamera() changes the camera flag, not
// hasVideo().
class FakeLocalMedia final : public LocalMedia {
public:
    explicit FakeLocalMedia(bool video) : m_video(video) {}
    std::shared_ptr<MediaStream> stream() const override { return m_stream; }
    bool hasVideo() const override { return m_video; }
    void setMic(bool on) override { mic = on; }
    void setCamera(bool on) override { camera = on; }
    QCoro::Task<> switchCamera() override
    {
        ++switches;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        ++disposals;
        co_return;
    }

    bool mic = true;
    bool camera = true;
    int switches = 0;
    int disposals = 0;

private:
    bool m_video;
    std::shared_ptr<MediaStream> m_stream = std::make_shared<FakeStream>();
};

class FakeCallMedia final : public CallMedia {
public:
    QCoro::Task<std::shared_ptr<LocalMedia>> open(bool video) override
    {
        // Counts attempts, refused ones included, while the list of made media holds successes
        // only: one refusal and one success give 2 opened and 1 made.
        ++opened;
        if (refuse)
            throw MediaUnavailable(*refuse);
        // Without a camera a video request still succeeds, but the media says it has no video.
        auto media = std::make_shared<FakeLocalMedia>(video && !noCamera);
        made.append(media);
        co_return media;
    }
    QCoro::Task<std::shared_ptr<MediaStream>> captureScreen(int rate, std::optional<QString> source) override
    {
        if (holdCapture) {
            // A copy, so the wait stays valid if the test clears or replaces the gate meanwhile.
            const SharedResult<> gate = *holdCapture;
            co_await gate;
        }
        // Checked after the gate, so a test can decide on a refusal while the capture is still
        // held.
        if (refuseCapture)
            throw std::runtime_error("capture refused");
        auto stream = std::make_shared<FakeScreenStream>(rate, std::move(source));
        captures.append(stream);
        co_return stream;
    }
    QCoro::Task<> setSpeaker(bool on) override
    {
        speaker.append(on);
        co_return;
    }

    std::optional<SharedResult<>> holdCapture; // captures wait for it
    bool refuseCapture = false;
    QList<std::shared_ptr<FakeScreenStream>> captures;
    std::optional<QString> refuse; // the MediaUnavailable reason of every open
    bool noCamera = false;         // a video request opens sound only
    int opened = 0;
    QList<std::shared_ptr<FakeLocalMedia>> made;
    QList<bool> speaker;
};

// The caller offers; the callee answers an offer and both say "connected" once they hold
// both descriptions. Candidates and anything else are only recorded.
class FakePeer final : public CallPeer {
public:
    FakePeer(CallPeerSetup setup, bool silent) : setup(std::move(setup)), silent(silent) {}

    QCoro::Task<> handleSignal(Json signal) override
    {
        // Recorded before the check below, so signals that a silent or closed peer ignores can
        // still be seen.
        handled.append(signal);
        const QString type = jsonText(jsonField(signal, "type"));
        if (silent || closed)
            co_return;
        if (type == QLatin1String("offer") && !setup.caller) {
            Json answer = Json::object();
            answer["type"] = "answer";
            answer["sdp"] = "fake-answer";
            // The answer has to be handed over before the callee reports its state; if sending
            // throws, it never says "connected".
            co_await setup.onSignal(std::move(answer));
            setup.onState(QStringLiteral("connected"));
        } else if (type == QLatin1String("answer") && setup.caller) {
            setup.onState(QStringLiteral("connected"));
        }
    }
    // Counts the offer before sending and the delivery after, so 2 offers with 1 delivered means
    // one is still under way or has failed. Neither silent nor closed holds an offer back.
    QCoro::Task<> negotiate(bool restart) override
    {
        ++offers;
        Json offer = Json::object();
        offer["type"] = "offer";
        offer["sdp"] = "fake-offer";
        offer["iceRestart"] = restart;
        sentOffers.append(offer);
        co_await setup.onSignal(std::move(offer));
        ++offersDelivered;
    }
    QCoro::Task<bool> mediaFlowing() override
    {
        ++probes;
        co_return flowing;
    }
    void resetMediaProbe() override { ++probeResets; }
    QCoro::Task<> setIceServers(std::vector<Json> servers) override
    {
        // One entry per call, holding the whole list as a JSON array.
        iceServers.append(Json(servers));
        co_return;
    }
    QCoro::Task<bool> setScreenTrack(std::shared_ptr<MediaTrack> track) override
    {
        // Recorded even when the answer is no, so refused attempts show up too.
        screenTracks.append(track);
        co_return acceptScreen && !closed;
    }
    void applyShareEncoding(std::optional<ShareEncoding> encoding) override { encodings.append(encoding); }
    QCoro::Task<> setCameraSending(bool on) override
    {
        cameraSending.append(on);
        co_return;
    }
    // Reports no state. From here on signals are only recorded and screen tracks are refused.
    QCoro::Task<> close() override
    {
        closed = true;
        co_return;
    }
    int restarts() const
    {
        int n = 0;
        // Each comparison adds 0 or 1: offers with false, true, true give 2.
        for (const Json &offer : sentOffers)
            n += jsonField(offer, "iceRestart") == Json(true);
        return n;
    }

    CallPeerSetup setup;
    QList<Json> handled;
    QList<Json> sentOffers;
    bool flowing = false; // what the probe answers
    int probes = 0;
    int probeResets = 0;
    QList<Json> iceServers; // each setIceServers list
    QList<bool> cameraSending;
    QList<std::shared_ptr<MediaTrack>> screenTracks; // each setScreenTrack, none included
    QList<std::optional<ShareEncoding>> encodings;   // each applyShareEncoding
    bool acceptScreen = true;
    int offers = 0;
    int offersDelivered = 0; // offers the service has taken
    bool closed = false;
    bool silent; // neither answers nor connects
};

// The factory keeps a pointer to this object, which therefore has to outlive it. Each peer copies
// the silent flag when it is made, so a later change affects new peers only.
struct FakePeers {
    QList<std::shared_ptr<FakePeer>> made;
    bool silent = false; // peers that never answer nor connect
    bool fail = false;   // creation fails

    CallPeerFactory factory()
    {
        // Nothing is awaited in this body. With a co_await added, the captured pointer would be
        // read from the lambda object after the suspension, so that object would have to live on
        // until then.
        return [this](CallPeerSetup setup) -> QCoro::Task<std::shared_ptr<CallPeer>> {
            // Thrown before a peer exists, so a failed creation leaves no entry in the list.
            if (fail)
                throw MediaUnavailable(QStringLiteral("busy"));
            auto peer = std::make_shared<FakePeer>(std::move(setup), silent);
            made.append(peer);
            co_return peer;
        };
    }
};

} // namespace velmora::test
