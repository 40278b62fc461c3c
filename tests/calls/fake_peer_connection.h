/*
 * Code under test drives the connection through the backend interface, while a test reads or sets
 * the public fields directly. Adding a track or transceiver appends to `transceiverList` and
 * `kinds` together, and `sdp()` writes one media section per entry of `kinds` with its index as
 * the mid, so the two lists must stay the same length. Setting a description moves `state` and can
 * add transceivers for the peer's sections. No method invokes the stored `callbacks` or changes
 * `connection`; a test that wants an event raises it itself.
 */
#pragma once

// A scripted peer connection: descriptions with one ICE username fragment per connection
// generation (an ICE restart makes the next), signalling states as the standard moves them,
// transceivers with mids "0", "1", "2", and what the peer asked of it, recorded.

#include "calls/peer_connection.h"

#include <QList>
#include <QStringList>

namespace velmora::test {

struct ScriptedTrack final : MediaTrack {
    explicit ScriptedTrack(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    bool enabled() const override { return on; }
    void setEnabled(bool value) override { on = value; }
    void stop() override { ++stops; }
    bool on = true;
    int stops = 0;

private:
    QString m_kind;
};

struct ScriptedSender final : RtpSender {
    // Counts calls, not changes: a null track or the same track again is stored and adds one.
    QCoro::Task<> replaceTrack(std::shared_ptr<MediaTrack> next) override
    {
        track = std::move(next);
        ++replaced;
        co_return;
    }
    Json parameters() const override { return params; }
    QCoro::Task<> setParameters(Json next) override
    {
        params = std::move(next);
        ++writes;
        co_return;
    }
    std::shared_ptr<MediaTrack> track;
    int replaced = 0;
    int writes = 0;
    // One encoding is there from the start, so a caller that reads the parameters, edits the first
    // encoding and writes them back has an entry to edit. `setParameters` replaces the whole
    // object without merging.
    Json params = Json{{"encodings", Json::array({Json{{"active", true}, {"ssrc", 0}}})}};
};

struct ScriptedTransceiver final : RtpTransceiver {
    explicit ScriptedTransceiver(QString m) : midValue(std::move(m)) {}
    // The optional is filled from construction on, without waiting for a description to be set.
    std::optional<QString> mid() const override { return midValue; }
    std::shared_ptr<RtpSender> sender() const override { return out; }
    void setDirection(const QString &d) override { direction = d; }
    QString midValue;
    QString direction = QStringLiteral("sendrecv");
    // Held by its concrete type so a test can read the counters; `sender()` hands out this same
    // object as the interface.
    std::shared_ptr<ScriptedSender> out = std::make_shared<ScriptedSender>();
};

class ScriptedConnection final : public PeerConnectionBackend {
public:
    explicit ScriptedConnection(Json config) : configs{std::move(config)} {}

    void setCallbacks(Callbacks next) override { callbacks = std::move(next); }
    // The list size before the append becomes the mid: with two transceivers present, the new one
    // gets "2". The track must not be null, since its kind is read; the stream is ignored.
    std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream>) override
    {
        auto t = std::make_shared<ScriptedTransceiver>(QString::number(transceiverList.size()));
        t->out->track = std::move(track);
        transceiverList << t;
        // The parameter was moved from above, so the kind has to be read through the sender that
        // now holds the track.
        kinds << t->out->track->kind();
        return t->out;
    }
    // The sender's track stays null until `replaceTrack`, so the kind is recorded as a literal
    // instead of being asked of a track.
    std::shared_ptr<RtpTransceiver> addVideoTransceiver(const QString &direction) override
    {
        auto t = std::make_shared<ScriptedTransceiver>(QString::number(transceiverList.size()));
        t->direction = direction;
        transceiverList << t;
        kinds << QStringLiteral("video");
        return t;
    }
    std::vector<std::shared_ptr<RtpTransceiver>> transceivers() const override
    {
        return {transceiverList.begin(), transceiverList.end()};
    }
    // With kinds audio and video and type "o" in generation 1, both sections carry the fragment
    // "ou1", with mids 0 and 1; after an ICE restart they carry "ou2". The header ends in a line
    // break, so even the first section is found by the "\nm=" count in `setRemoteDescription`.
    QString sdp(const QString &type) const
    {
        QString out = QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
        for (int i = 0; i < kinds.size(); ++i) {
            out += QStringLiteral("m=%1 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\n").arg(kinds[i]);
            out += QStringLiteral("a=ice-ufrag:%1u%2\r\na=mid:%3\r\n").arg(type).arg(ufragGeneration).arg(i);
            if (kinds[i] == QLatin1String("video"))
                out += QStringLiteral("a=rtpmap:96 VP8/90000\r\n");
        }
        return out;
    }
    QCoro::Task<SessionDescription> createOffer(bool iceRestart) override
    {
        // Raised before `sdp()` runs, so this very offer already shows the new fragment; later
        // answers use the same generation.
        if (iceRestart)
            ++ufragGeneration;
        ++offersMade;
        co_return SessionDescription{QStringLiteral("offer"), sdp(QStringLiteral("o"))};
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        ++answersMade;
        co_return SessionDescription{QStringLiteral("answer"), sdp(QStringLiteral("a"))};
    }
    // Plain functions around a finished task: the work is done before they return.
    static QCoro::Task<> done() { co_return; }
    // A rollback is listed in `locals` and returns to stable, while `local` keeps the last offer
    // or answer. Any type other than rollback and offer counts as an answer.
    QCoro::Task<> setLocalDescription(SessionDescription d) override
    {
        locals << d.type;
        if (d.type == QLatin1String("rollback")) {
            state = QStringLiteral("stable");
        } else {
            local = d;
            state = d.type == QLatin1String("offer") ? QStringLiteral("have-local-offer") : QStringLiteral("stable");
        }
        return done();
    }
    QCoro::Task<> setRemoteDescription(SessionDescription d) override
    {
        remotes << d;
        remote = d;
        if (d.type == QLatin1String("offer")) {
            state = QStringLiteral("have-remote-offer");
            // The offer's sections become transceivers of this side.
            int sections = int(d.sdp.count(QLatin1String("\nm=")));
            // Only grows the list: an offer with three sections against one transceiver adds mids
            // "1" and "2", and one with fewer sections removes none.
            while (transceiverList.size() < sections) {
                auto t = std::make_shared<ScriptedTransceiver>(QString::number(transceiverList.size()));
                t->direction = QStringLiteral("recvonly");
                transceiverList << t;
                kinds << QStringLiteral("video");
            }
        } else {
            state = QStringLiteral("stable");
        }
        return done();
    }
    std::optional<SessionDescription> localDescription() const override { return local; }
    std::optional<SessionDescription> remoteDescription() const override { return remote; }
    QString signalingState() const override { return state; }
    QString connectionState() const override { return connection; }
    QCoro::Task<> addIceCandidate(QString candidate, std::optional<QString> mid, std::optional<int>) override
    {
        added << candidate;
        // The placeholder keeps a missing mid apart from an empty one and keeps this list index
        // for index with `added`.
        addedMids << mid.value_or(QStringLiteral("<null>"));
        co_return;
    }
    QCoro::Task<std::vector<StatsReport>> stats() override
    {
        std::vector<StatsReport> copy = reports; // a member named in co_return would be moved from
        co_return copy;
    }
    // The constructor's configuration is entry 0, so a size of 1 means it was not replaced since.
    void setConfiguration(Json config) override { configs << std::move(config); }
    QCoro::Task<> close() override
    {
        // Counted without a guard, so closing twice shows as 2; `state` is left as it was.
        ++closes;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        ++disposals;
        co_return;
    }

    Callbacks callbacks;
    QList<std::shared_ptr<ScriptedTransceiver>> transceiverList;
    QStringList kinds;
    int ufragGeneration = 1;
    int offersMade = 0;
    int answersMade = 0;
    QStringList locals;
    QList<SessionDescription> remotes;
    std::optional<SessionDescription> local;
    std::optional<SessionDescription> remote;
    QString state = QStringLiteral("stable");
    QString connection = QStringLiteral("new");
    QStringList added;
    QStringList addedMids;
    std::vector<StatsReport> reports;
    QList<Json> configs;
    int closes = 0;
    int disposals = 0;
};

} // namespace velmora::test
