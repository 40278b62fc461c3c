// Group calls of signed-in clients of the fake service: the list of running calls, group
// invitations and their ring, joining (with scripted media-server rooms), touching and
// leaving, over the real realtime link and on the fake clock.
#include "call_fixture.h"
#include "calls/livekit_conference.h"
#include "core/api/call_unavailable.h"
#include "core/format/labels.h"
#include "realtime/realtime_exception.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

std::int64_t callIdOf(const Json &frame)
{
    return jsonInt(jsonField(frame, "call_id"));
}

// The caller is the only participant, with the id as text for identity. The state reads "active"
// for any type, so an end is told by the frame's type alone.
Json groupFrame(const char *type, std::int64_t id, std::int64_t caller, std::int64_t room = kGroupRoom)
{
    return Json{{"type", type},
                {"call",
                 {{"id", id}, {"room_id", room}, {"caller_id", caller}, {"mode", "video"}, {"state", "active"}}},
                {"participants", Json::array({{{"id", caller}, {"identity", std::to_string(caller)}, {"name", "A"}}})}};
}

} // namespace

// Each test gets a newly opened fixture with group calls enabled. A test that needs them refused
// changes the fake service's switches itself before it starts a call.
class TestCallConferences : public QObject {
    Q_OBJECT

    CallFixture f;

    // 7 starts a group call and is connected; 8 (and 9) see the invitation.
    std::shared_ptr<CallClient> started(bool video = true)
    {
        auto a = f.client(QStringLiteral("7"));
        Room group = CallFixture::groupRoom();
        runTask(a->calls->startCall(group, video));
        // `QCOMPARE` leaves its function with a bare return, which does not compile where a value
        // must be returned; the lambda takes that return. A failure is still recorded, but
        // `started()` goes on and hands out the client.
        [&] { QCOMPARE(a->phase(), CallPhase::connected); }();
        return a;
    }

    // Reads the first entry without a check, so at least one group call must exist. It names the
    // right one as long as a test runs a single call.
    std::int64_t runningId() const { return f.fakeCalls->conferences.begin()->first; }

    // Touches until the fake clock has moved `seconds` on, one touch each 20 s.
    void touchFor(CallClient &c, int seconds)
    {
        // 100 seconds make five rounds of 20 s and five touches. The loop stops early once the
        // call is over, since an idle client sends no touch and the wait below would fail.
        for (int passed = 0; passed < seconds && c.phase() != CallPhase::idle; passed += 20) {
            // Counted before the clock moves, because the touch may go out during the advance.
            const qsizetype before = f.received(QStringLiteral("conference_touch")).size();
            f.clock->advance(20s);
            QTRY_COMPARE(f.received(QStringLiteral("conference_touch")).size(), before + 1);
            // The request has arrived, but its answer has yet to travel back; the pause lets it
            // reach the client before the phase is looked at or the clock moves again.
            QTest::qWait(20);
        }
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.open());
        f.fakeCalls->conferencesEnabled = true;
    }
    void cleanup() { f.close(); }

    void startJoinAndLeave()
    {
        // The second client comes first, so it is there when the invitation is pushed.
        auto b = f.client(QStringLiteral("8"));
        auto a = started();
        const std::int64_t id = runningId();
        const Json join = f.received(QStringLiteral("conference_join")).first();
        QVERIFY(!join.contains("call_id")); // none ran in the room
        QCOMPARE(jsonInt(join["room_id"]), kGroupRoom);
        QCOMPARE(jsonText(join["mode"]), QStringLiteral("video"));
        // 64 hexadecimal digits, that is 32 bytes. The key is kept because the leave has to carry
        // the same one.
        const QString key = jsonText(join["resume_key"]);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());
        const CallState &state = a->calls->state().value();
        QCOMPARE(state.call->id, id);
        QVERIFY(state.call->group && state.conference && state.camera && !state.cameraUnavailable);
        QVERIFY(state.startedAt);
        QCOMPARE(state.members.size(), 1);
        QCOMPARE(a->rooms.made.size(), 1);
        // The service keeps a token per user; the room must have been opened with the one
        // belonging to user 7.
        QCOMPARE(a->rooms.made[0]->token, f.fakeCalls->conferences[id].tokens[QStringLiteral("7")]);
        QVERIFY(a->rooms.made[0]->mic && a->rooms.made[0]->camera);
        QVERIFY(a->record()); // the journal holds the call until it is left

        // The others ring; joining the running call names it.
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        QCOMPARE(b->call()->id, id);
        QVERIFY(b->call()->group && b->calls->state().value().camera && b->calls->state().value().speaker);
        QCOMPARE(b->calls->conferences().value().value(kGroupRoom).id, id);
        runTask(b->calls->accept());
        QCOMPARE(b->phase(), CallPhase::connected);
        // Entry 0 is the join that started the call and carried no id; entry 1 is the second
        // client's.
        QCOMPARE(callIdOf(f.received(QStringLiteral("conference_join"))[1]), id);
        QTRY_COMPARE(a->calls->state().value().members.size(), 2); // the join was pushed

        // The microphone goes through the conference.
        runTask(a->calls->toggleMic());
        QVERIFY(!a->rooms.made[0]->mic && !a->calls->state().value().mic);

        runTask(a->calls->end());
        QCOMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->rooms.made[0]->disposals, 1);
        // The client is idle as soon as `end()` finishes, while the leave travels over a real
        // link, so its arrival is waited for.
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), 1);
        const Json leave = f.received(QStringLiteral("conference_leave"))[0];
        QCOMPARE(callIdOf(leave), id);
        QCOMPARE(jsonText(leave["resume_key"]), key);
        // The journal entry goes only after the leave is through, which is why this is waited for
        // rather than compared at once.
        QTRY_VERIFY(!a->record());
        QTRY_COMPARE(b->calls->state().value().members.size(), 1);

        // The last one out ends it for everyone.
        runTask(b->calls->end());
        QTRY_VERIFY(f.fakeCalls->conferences[id].state == QLatin1String("ended"));
        QTRY_VERIFY(a->calls->conferences().value().isEmpty());
        // Leaving by one's own choice reports no event.
        QCOMPARE(a->eventCodes(), QStringList{});
    }

    void invitationsOnlyListedWhenOwnOrBusy()
    {
        auto b = f.client(QStringLiteral("8"));
        // The frame goes straight into the client's inbox, so the service itself knows no call 41.
        // Its caller is this client's own user, so the call is listed without ringing.
        b->inbox.add(groupFrame("conference_invite", 41, 8));
        QTRY_COMPARE(b->calls->conferences().value().value(kGroupRoom).id, 41);
        QCOMPARE(b->phase(), CallPhase::idle);

        // While a one-to-one call rings here.
        runTask(b->calls->startCall(CallFixture::room(7), false));
        QCOMPARE(b->phase(), CallPhase::dialing);
        // A second room, so that this entry stands beside call 41 in the list instead of replacing
        // it.
        b->inbox.add(groupFrame("conference_invite", 42, 9, 9102));
        QTRY_COMPARE(b->calls->conferences().value().value(9102).id, 42);
        QCOMPARE(b->phase(), CallPhase::dialing);

        // An end for another room's call only updates the list.
        b->inbox.add(groupFrame("conference_ended", 41, 8));
        // Ending call 41 removes the group room's entry, while the one-to-one call being dialled
        // goes on.
        QTRY_VERIFY(!b->calls->conferences().value().contains(kGroupRoom));
        QCOMPARE(b->phase(), CallPhase::dialing);
        QCOMPARE(b->eventCodes(), QStringList{});
    }

    void declineSendsNothingAndTheRingEndsIn60s()
    {
        auto b = f.client(QStringLiteral("8"));
        auto a = started();
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        // On a ringing client `end()` declines. There is nothing to leave, so the client is free
        // at once, with no close still pending.
        runTask(b->calls->end());
        QCOMPARE(b->phase(), CallPhase::idle);
        QVERIFY(!b->calls->busy());

        auto c = f.client(QStringLiteral("9"));
        // This client came online after the call had started, so the invitation is handed to it
        // directly.
        c->inbox.add(groupFrame("conference_invite", runningId(), 7));
        QTRY_COMPARE(c->phase(), CallPhase::incoming);
        // The limit is approached from both sides: still ringing at 59 s, over at 60 s. The short
        // real wait gives a premature end the chance to show.
        f.clock->advance(59s);
        QTest::qWait(20);
        QCOMPARE(c->phase(), CallPhase::incoming);
        f.clock->advance(1s);
        QTRY_COMPARE(c->phase(), CallPhase::idle);
        QCOMPARE(c->eventCodes(), QStringList{QStringLiteral("missed")});
        // Covers both clients: neither the decline nor the expired ring sent a leave, and the one
        // join is that of user 7 starting the call.
        QVERIFY(f.received(QStringLiteral("conference_leave")).isEmpty());
        QCOMPARE(f.received(QStringLiteral("conference_join")).size(), 1);
    }

    void anInvitationGoneFromTheListEndsQuietly()
    {
        auto b = f.client(QStringLiteral("8"));
        auto a = started();
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        // The service forgets the call without a push; the list after the link returns lacks it.
        f.fakeCalls->conferences.clear();
        f.realtime->dropLinks();
        // The loss has to be seen first; otherwise the wait for the link could be satisfied by the
        // old connection, before the list is asked for again.
        QTRY_VERIFY(b->socket->status() != LinkStatus::online);
        QVERIFY(f.waitOnline(*b));
        QTRY_COMPARE(b->phase(), CallPhase::idle);
        // The call vanished without anyone ending it towards this client, so no event is reported,
        // unlike a ring that runs out with "missed".
        QCOMPARE(b->eventCodes(), QStringList{});
    }

    void aJoinAbandonedInFlightLeavesTheAnswersCall()
    {
        auto a = f.client(QStringLiteral("7"));
        // The service carries out the join and only its answer is held, so a call exists whose id
        // the client does not know.
        f.realtime->heldReplyTypes << QStringLiteral("conference_join");
        // The task already runs without being awaited; it is finished further down, once the
        // answer is released.
        auto joining = a->calls->startCall(CallFixture::groupRoom(), false);
        QTRY_COMPARE(f.realtime->heldReplies(), 1);
        QCOMPARE(a->phase(), CallPhase::accepting);
        runTask(a->calls->end());
        QCOMPARE(a->phase(), CallPhase::idle);
        // With the id still unknown no leave can be sent. The late answer supplies it, and one
        // leave for that call follows.
        QVERIFY(f.received(QStringLiteral("conference_leave")).isEmpty());
        f.realtime->releaseReplies();
        runTask(std::move(joining));
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), 1);
        QCOMPARE(callIdOf(f.received(QStringLiteral("conference_leave"))[0]), runningId());
        // The user had already given up when the answer came, so no media room was opened for it.
        QVERIFY(a->rooms.made.isEmpty());
        QTRY_VERIFY(!a->record() && !a->calls->busy());
    }

    void joinRefusals_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("left");
        // The only row in which the service is not asked to join; in the others the join went out,
        // so a leave must follow.
        QTest::newRow("disabled") << "disabled" << "conferenceDisabled" << false;
        QTest::newRow("no media") << "media" << "conferenceDisabled" << true;
        QTest::newRow("foreign ws address") << "address" << "conferenceDisabled" << true;
        // The service made the call before answering: the lease finds it in the list.
        QTest::newRow("no call") << "call" << "RealtimeException(500, No call)" << true;
        // The exception comes from the scripted room and passes through `startCall` unchanged, so
        // it is compared by its type name.
        QTest::newRow("server down") << "connect" << "runtime_error" << true;
    }
    void joinRefusals()
    {
        QFETCH(QString, why);
        QFETCH(QString, code);
        QFETCH(bool, left);
        auto a = f.client(QStringLiteral("7"));
        f.fakeCalls->conferencesEnabled = why != QLatin1String("disabled");
        f.fakeCalls->joinWithoutMedia = why == QLatin1String("media");
        f.fakeCalls->joinWithoutCall = why == QLatin1String("call");
        if (why == QLatin1String("address"))
            f.fakeCalls->mediaUrl = QStringLiteral("ws://media.example:7880");
        // Set on `next` because the room is made inside `startCall`.
        a->rooms.next->failConnect = why == QLatin1String("connect");
        QString failure;
        // The specific types are caught before the general one, and each gives its own text: a
        // code, the full message or the type name. If nothing is thrown the text stays empty and
        // matches no row.
        try {
            runTask(a->calls->startCall(CallFixture::groupRoom(), true));
        } catch (const CallUnavailable &e) {
            failure = e.code();
        } catch (const RealtimeException &e) {
            failure = e.toString();
        } catch (const std::exception &e) {
            failure = errorTypeName(e);
        }
        QCOMPARE(failure, code);
        QCOMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(f.received(QStringLiteral("conference_join")).size(), why == QLatin1String("disabled") ? 0 : 1);
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), left ? 1 : 0);
        QTRY_VERIFY(!a->calls->busy());
        // Only this row is sure to have made a room, so only here may the first one be read. A
        // room that failed to connect must still be disposed of, once.
        if (why == QLatin1String("connect"))
            QCOMPARE(a->rooms.made[0]->disposals, 1);
    }

    void theCameraFailingKeepsTheCall()
    {
        auto a = f.client(QStringLiteral("7"));
        // The room throws "no camera" when the camera is switched on; the call goes on without it,
        // and the text turns up in the log.
        a->rooms.next->failCamera = true;
        runTask(a->calls->startCall(CallFixture::groupRoom(), true));
        const CallState &state = a->calls->state().value();
        QCOMPARE(state.phase, CallPhase::connected);
        QVERIFY(!state.camera && state.cameraUnavailable);
        QVERIFY(a->log.contains(QStringLiteral("Camera unavailable: no camera")));
        // Trying again: the camera works now.
        a->rooms.made[0]->failCamera = false;
        // The room reads the flag anew at each request, so the same room and call can now get the
        // camera.
        runTask(a->calls->toggleCamera());
        QVERIFY(a->calls->state().value().camera && !a->calls->state().value().cameraUnavailable);
    }

    void touches_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("leaves");
        // Three outcomes: trouble on the link does not end the call, an error of the service ends
        // it with a leave after more than 100 s without success, and a refusal ends it at once
        // without a leave.
        QTest::newRow("TIMEOUT") << "TIMEOUT" << false << false;
        QTest::newRow("OFFLINE") << "OFFLINE" << false << false;
        QTest::newRow("500") << "500" << true << true;
        QTest::newRow("40100") << "40100" << true << false;
        QTest::newRow("403") << "403" << true << false;
        QTest::newRow("40300") << "40300" << true << false;
        QTest::newRow("409") << "409" << true << false;
    }
    void touches()
    {
        QFETCH(QString, code);
        QFETCH(bool, ends);
        QFETCH(bool, leaves);
        auto a = started(false);
        // One successful touch comes first, so the 100 s are counted from a known success.
        touchFor(*a, 20);
        QCOMPARE(a->phase(), CallPhase::connected); // a touch that works changes nothing
        // A copy, since the client has no call to compare with once it is idle.
        const CallInfo call = *a->call();
        f.fakeCalls->refuseTouch = code;
        // True for the codes that deny the call outright: the first such touch ends it, so 20 s
        // are enough.
        const bool refused = ends && !leaves;
        touchFor(*a, refused ? 20 : 100);
        if (ends && !refused) {
            // 100 s since the last success are not yet "more than" 100 s.
            QCOMPARE(a->phase(), CallPhase::connected);
            // The sixth failing touch, 120 s after the last success, is the first beyond the
            // limit.
            touchFor(*a, 20);
        }
        if (!ends) {
            // Together with the 100 s above this makes 300 s of failing touches, three times the
            // limit that ends the call for code 500.
            touchFor(*a, 200); // minutes of link errors
            QCOMPARE(a->phase(), CallPhase::connected);
            QVERIFY(a->eventCodes().isEmpty());
            return;
        }
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("conferenceEnded")});
        // The event must carry the call that ended, although the client's state no longer holds
        // it.
        QCOMPARE(a->events[0].call->id, call.id);
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), leaves ? 1 : 0);
        QTRY_VERIFY(!a->record());
        QVERIFY(!a->calls->busy());
    }

    void roomStatesMoveThePhase()
    {
        auto a = started();
        // The reference stays valid after the conference destroys its room, because `made` also
        // holds the script; the last check relies on that.
        FakeRoomScript &room = *a->rooms.made[0];
        livekit::RemoteParticipant other;
        other.identity = QStringLiteral("8");
        other.publications = {publication(QStringLiteral("TR_cam"), livekit::TrackSource::camera)};
        // Changing the list alone tells the conference nothing; the event that follows makes it
        // read the participants again.
        room.participants = {other};
        // The listener runs inside `emitEvent`, so the phase can be compared without waiting.
        room.emitEvent(livekit::RoomEvent::reconnecting);
        QCOMPARE(a->phase(), CallPhase::reconnecting);
        QCOMPARE(a->calls->state().value().peers.size(), 1);
        QVERIFY(a->calls->state().value().peers[0]->camera);
        room.emitEvent(livekit::RoomEvent::reconnected);
        QCOMPARE(a->phase(), CallPhase::connected);
        // A disconnection reported by the room ends the call for this client, and the service is
        // still told with a leave.
        room.emitEvent(livekit::RoomEvent::disconnected);
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QTRY_COMPARE(f.received(QStringLiteral("conference_leave")).size(), 1);
        QCOMPARE(room.disposals, 1);
    }
};

// Runs on a `QCoreApplication`: the tests need an event loop for the link, but no display.
QTEST_GUILESS_MAIN(TestCallConferences)
#include "tst_call_conferences.moc"
