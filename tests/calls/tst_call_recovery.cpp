// A connected one-to-one call loses its link or its media path: the controllers rebind with
// "voip_resume", restart ICE and give up after a minute, against the fake service on one fake
// clock.
#include "call_fixture.h"
#include "realtime/realtime_exception.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// A frame counts when its signal is exactly {"restart": true}. Offers, candidates or a signal with
// further keys add nothing, since the comparison yields 0 for them.
int restartSignals(const CallFixture &f, const QString &userId)
{
    int n = 0;
    for (const Json &frame : f.received(QStringLiteral("voip_signal"), userId))
        n += jsonField(frame, "signal") == Json{{"restart", true}};
    return n;
}

// Moves the shared clock on a second at a time, letting the link's answers arrive between.
void tick(CallFixture &f, int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        // The fake clock moves only when told to, while the link's answers need real time in the
        // event loop. One big step would fire the timers with no chance for an answer in between.
        // 59 seconds cost about 1.2 real seconds here.
        f.clock->advance(1s);
        QTest::qWait(20);
    }
}

} // namespace

// Tests start from connected(), then break the link with dropLinks() or the media path by calling
// a peer's onState by hand. Recovery timers run on the fixture's fake clock, so a test advances it
// to reach the next attempt or the one-minute limit, and sets flowing on a peer to let its probe
// find media again. Frames the fake service received show what was sent and how often.
class TestCallRecovery : public QObject {
    Q_OBJECT

    CallFixture f;

    // 7 calls 8; both are connected and their peers then go quiet.
    std::pair<std::shared_ptr<CallClient>, std::shared_ptr<CallClient>> connected()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        runTask(a->calls->startCall(CallFixture::room(8), false));
        // The QTRY macros leave the enclosing function with a plain return, which does not compile
        // in one that returns a pair. The lambda gives them a void function to leave; after a
        // failure the helper itself still runs on.
        [&] { QTRY_COMPARE(b->phase(), CallPhase::incoming); }();
        runTask(b->calls->accept());
        [&] {
            QTRY_COMPARE(a->phase(), CallPhase::connected);
            QTRY_COMPARE(b->phase(), CallPhase::connected);
        }();
        // Set only after both sides are connected, because a peer that is silent from the start
        // would never get the call that far.
        a->peers.made[0]->silent = true;
        b->peers.made[0]->silent = true;
        return {a, b};
    }

    // The newest peer of a client; the client must have made at least one, or last() has nothing
    // to return.
    FakePeer &peerOf(CallClient &c) { return *c.peers.made.last(); }

private Q_SLOTS:
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void aShortLinkLossResumesAndRestartsOnce()
    {
        auto [a, b] = connected();
        // Kept to compare at the end: a recovered call goes on with its first start time, so its
        // duration does not begin again.
        const std::int64_t started = *a->calls->state().value().startedAt;
        // Drops the frames of the call setup, so that the counts below start from zero.
        f.realtime->clearReceived();
        f.realtime->dropLinks();
        QTRY_COMPARE(a->phase(), CallPhase::reconnecting);
        QTRY_COMPARE(b->phase(), CallPhase::reconnecting);
        QCOMPARE(peerOf(*a).probeResets, 1);
        // Attempts every second while the link is down send nothing.
        f.clock->advance(1s);
        f.clock->advance(1s);
        QVERIFY(f.received(QStringLiteral("voip_resume")).isEmpty());
        QVERIFY(f.waitOnline(*a) && f.waitOnline(*b));
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), QStringLiteral("7")).size(), 1);
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), QStringLiteral("8")).size(), 1);
        const Json resume = f.received(QStringLiteral("voip_resume"), QStringLiteral("7"))[0];
        // The request names the call and proves the right to it with the key of that call, 48
        // characters long.
        QCOMPARE(jsonInt(resume["call_id"]), a->call()->id);
        QCOMPARE(jsonText(resume["resume_key"]).size(), 48);
        // The first probe only samples: the caller offers a restart, the callee asks for one.
        QTRY_VERIFY(peerOf(*a).restarts() >= 1);
        QTRY_COMPARE(restartSignals(f, QStringLiteral("8")), 1);
        QCOMPARE(restartSignals(f, QStringLiteral("7")), 0);
        // 8 answered the call, so it never restarts its own peer here. It sends the restart signal
        // and leaves the new offer to 7, which keeps the two sides from offering at once.
        QCOMPARE(peerOf(*b).restarts(), 0);
        // The link is back and resumed, but that does not end the recovery. The phase waits until
        // a probe sees media flow.
        QCOMPARE(a->phase(), CallPhase::reconnecting);

        // The next attempt sees the counters grow.
        peerOf(*a).flowing = true;
        peerOf(*b).flowing = true;
        // Attempts are 4 seconds apart once the link is up, so this step reaches the next one.
        f.clock->advance(4s);
        QTRY_COMPARE(a->phase(), CallPhase::connected);
        QTRY_COMPARE(b->phase(), CallPhase::connected);
        QCOMPARE(*a->calls->state().value().startedAt, started);
        // One resume from each side in the whole recovery; the second attempt added none.
        QCOMPARE(f.received(QStringLiteral("voip_resume")).size(), 2);
        // The restart reuses the existing peer, so no second one is made.
        QCOMPARE(a->peers.made.size(), 1);
        QVERIFY(a->eventCodes().isEmpty() && b->eventCodes().isEmpty());
    }

    void lostMediaOnALiveLinkStillResumesOnce_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::newRow("caller offers a restart") << true;
        QTest::newRow("callee asks for one") << false;
    }

    void lostMediaOnALiveLinkStillResumesOnce()
    {
        QFETCH(bool, caller);
        auto [a, b] = connected();
        CallClient &side = caller ? *a : *b;
        f.realtime->clearReceived();
        // Plays the peer's own report of a lost path while the link stays up. The phase changes
        // inside this call, so the next line can compare without waiting.
        peerOf(side).setup.onState(QStringLiteral("disconnected"));
        QCOMPARE(side.phase(), CallPhase::reconnecting);
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), side.userId).size(), 1);
        if (caller) {
            // (The callee's own check, on "voip_resumed", may ask for one more.)
            QTRY_VERIFY(peerOf(side).restarts() >= 1);
        } else {
            QTRY_COMPARE(restartSignals(f, side.userId), 1);
            QCOMPARE(peerOf(side).restarts(), 0);
            // The caller restarts on that request.
            QTRY_VERIFY(peerOf(*a).restarts() >= 1);
        }
        // The other side is told by "voip_resumed" and checks its own path.
        CallClient &other = caller ? *b : *a;
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), other.userId).size(), 1);
        // Later attempts, 4 seconds apart, no longer resume.
        f.clock->advance(4s);
        // Two probes prove that the later attempt really ran. Without this wait the unchanged
        // resume count below could just mean that nothing had happened yet.
        QTRY_VERIFY(peerOf(side).probes >= 2);
        QCOMPARE(f.received(QStringLiteral("voip_resume"), side.userId).size(), 1);
    }

    void resumeAnswersReplaceIceServersOnlyWhenTheyHaveSome()
    {
        // Has to be in place before the call starts, since the peers get their servers when they
        // are made.
        f.fakeCalls->iceServers = Json::array({{{"urls", "stun:stun.example.org"}}});
        auto [a, b] = connected();
        QCOMPARE(compactJsonText(Json(peerOf(*a).setup.iceServers)), compactJsonText(f.fakeCalls->iceServers));
        peerOf(*a).setup.onState(QStringLiteral("disconnected"));
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), QStringLiteral("7")).size(), 1);
        QTRY_VERIFY(peerOf(*a).probes >= 1);
        // This resume answer carried no servers, so the peer was handed no new list and keeps the
        // one from its setup.
        QVERIFY(peerOf(*a).iceServers.isEmpty());
        // Ends the first recovery. The one started below is then a new one with its own resume
        // request, which is what fetches the fresh servers.
        peerOf(*a).flowing = true;
        f.clock->advance(4s);
        QTRY_COMPARE(a->phase(), CallPhase::connected);

        const Json fresh = Json::array({{{"urls", "turn:turn.example.org"}, {"username", "u"}}});
        f.fakeCalls->resumeIceServers = fresh;
        peerOf(*a).flowing = false;
        // A "failed" peer starts a recovery just as a "disconnected" one does.
        peerOf(*a).setup.onState(QStringLiteral("failed"));
        QTRY_COMPARE(peerOf(*a).iceServers.size(), 1);
        QCOMPARE(compactJsonText(peerOf(*a).iceServers[0]), compactJsonText(fresh));
    }

    void aRecoveryBeforeTheFirstConnectShowsConnecting()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        // Set on the clients before the call, so the peers made later are silent from their first
        // moment and the call stays at connecting.
        a->peers.silent = true;
        b->peers.silent = true;
        runTask(a->calls->startCall(CallFixture::room(8), false));
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        runTask(b->calls->accept());
        QTRY_COMPARE(a->peers.made.size(), 1);
        QTRY_COMPARE(a->phase(), CallPhase::connecting);
        peerOf(*a).setup.onState(QStringLiteral("disconnected"));
        // The call was never connected, so there is nothing to reconnect to and the phase shown
        // does not change. The recovery itself runs all the same, as the resume below shows.
        QCOMPARE(a->phase(), CallPhase::connecting);
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), QStringLiteral("7")).size(), 1);
        QCOMPARE(a->phase(), CallPhase::connecting);
    }

    void aResumeOverAnOldLinkIsIgnored()
    {
        auto [a, b] = connected();
        f.realtime->stalledTypes << QStringLiteral("voip_resume");
        peerOf(*a).setup.onState(QStringLiteral("disconnected"));
        // Waits until the request has reached the service and hangs there. If the links dropped
        // earlier, it would not be a request of the old link.
        QTRY_COMPARE(f.realtime->receivedOfType(QStringLiteral("voip_resume")).size(), 1);
        // The link changes while the request waits: its failure ends nothing.
        f.realtime->dropLinks();
        QVERIFY(f.waitOnline(*a) && f.waitOnline(*b));
        QCOMPARE(a->phase(), CallPhase::reconnecting);
        QVERIFY(a->call());
        // From here on the service answers resumes again. Six seconds are enough for at least one
        // further attempt at the 4-second spacing.
        f.realtime->stalledTypes.clear();
        tick(f, 6);
        QTRY_VERIFY(f.received(QStringLiteral("voip_resume"), QStringLiteral("7")).size() >= 2);
        peerOf(*a).flowing = true;
        peerOf(*b).flowing = true;
        // When the next attempt falls depends on when the link came back, so this goes second by
        // second and stops once connected. With the 6 seconds above it takes at most 26, well
        // inside the minute after which the call would be given up.
        for (int i = 0; i < 20 && a->phase() != CallPhase::connected; ++i)
            tick(f, 1);
        QCOMPARE(a->phase(), CallPhase::connected);
        QVERIFY(a->eventCodes().isEmpty());
        QVERIFY(!a->log.join(QLatin1Char('\n')).contains(QLatin1String("Call recovery")));
    }

    void aRefusedResumeEndsTheCall_data()
    {
        QTest::addColumn<QString>("code");
        // Tells whether the client still sends "voip_end" after the refusal. With a wrong key the
        // call lives on at the service and has to be ended; for a non-participant or an ended call
        // there is nothing left to end.
        QTest::addColumn<bool>("ends");
        QTest::newRow("wrong key") << QStringLiteral("40100") << true;
        QTest::newRow("not a participant") << QStringLiteral("403") << false;
        QTest::newRow("ended") << QStringLiteral("409") << false;
    }

    void aRefusedResumeEndsTheCall()
    {
        QFETCH(QString, code);
        QFETCH(bool, ends);
        auto [a, b] = connected();
        const std::int64_t id = a->call()->id;
        // A reference into the service's own table, so the edits below change what the next resume
        // is checked against. Each code spoils one thing: the key, the caller or the state.
        fake::FakeCalls::Call &held = f.fakeCalls->calls[id];
        if (code == QLatin1String("40100"))
            held.callerKey = QStringLiteral("another");
        else if (code == QLatin1String("403"))
            held.caller = QStringLiteral("99");
        else
            held.state = QStringLiteral("ended");
        f.realtime->clearReceived();
        peerOf(*a).setup.onState(QStringLiteral("disconnected"));
        // The clock has not moved, so it is the refusal that ends the call and not the one-minute
        // limit.
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("failed")});
        QVERIFY(a->events[0].message && !a->events[0].message->isEmpty());
        QVERIFY(peerOf(*a).closed);
        if (ends) {
            QTRY_COMPARE(f.received(QStringLiteral("voip_end"), QStringLiteral("7")).size(), 1);
            QCOMPARE(jsonInt(f.received(QStringLiteral("voip_end"), QStringLiteral("7"))[0]["call_id"]), id);
        }
        // Once the record is gone and the controller is no longer busy, the ending is finished.
        // Only then is the count below final, which matters for the two cases that expect zero.
        QTRY_VERIFY(!a->record() && !a->calls->busy());
        QCOMPARE(f.received(QStringLiteral("voip_end"), QStringLiteral("7")).size(), ends ? 1 : 0);
    }

    void aMinuteWithoutTheLinkFailsTheCall()
    {
        auto [a, b] = connected();
        const std::int64_t id = a->call()->id;
        // More refusals than the test can use up, so the link stays down until the count is set
        // back to 0.
        f.realtime->refuseTickets = 1'000'000;
        f.realtime->refuseTicketCode = QStringLiteral("SERVICE_BUSY");
        f.realtime->dropLinks();
        QTRY_COMPARE(a->phase(), CallPhase::reconnecting);
        // At 59 seconds the call must still be trying; the single second after it makes the full
        // 60 and ends it.
        tick(f, 59);
        QCOMPARE(a->phase(), CallPhase::reconnecting);
        f.clock->advance(1s);
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("recoveryFailed")});
        // With no link "voip_end" could not be delivered. The record outlives the call so that the
        // end can be sent after the reconnect, and it goes away once that is done.
        QVERIFY(a->record());
        f.realtime->refuseTickets = 0;
        QVERIFY(f.waitOnline(*a));
        QTRY_COMPARE(f.received(QStringLiteral("voip_end"), QStringLiteral("7")).size(), 1);
        const Json end = f.received(QStringLiteral("voip_end"), QStringLiteral("7"))[0];
        QCOMPARE(jsonInt(end["call_id"]), id);
        QCOMPARE(jsonText(end["reason"]), QStringLiteral("connection_failed"));
        QTRY_VERIFY(!a->record());
    }

    void theOtherClientVanishing()
    {
        auto [a, b] = connected();
        // 8 disappears without 7's call ending: 7 keeps trying until its own minute is over.
        runTask(b->calls->dispose());
        runTask(b->socket->dispose());
        // Its media stops: the peer says so within seconds.
        peerOf(*a).setup.onState(QStringLiteral("disconnected"));
        QCOMPARE(a->phase(), CallPhase::reconnecting);
        QTRY_COMPARE(f.received(QStringLiteral("voip_resume"), QStringLiteral("7")).size(), 1);
        tick(f, 59);
        QCOMPARE(a->phase(), CallPhase::reconnecting);
        // 59 seconds at one probe every 4 make about 14, so 10 leaves room for a late one.
        QVERIFY(peerOf(*a).probes >= 10); // every 4 seconds
        f.clock->advance(1s);
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("recoveryFailed")});
        // Unlike after a lost link, 7 is online here, so its "voip_end" goes out without any
        // reconnect.
        QTRY_COMPARE(f.received(QStringLiteral("voip_end"), QStringLiteral("7")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCallRecovery)
#include "tst_call_recovery.moc"
