// Two or more signed-in clients of the fake service place, answer, decline and end calls over
// the real realtime link; the service's ring time-out and the controllers' timers run on one
// fake clock.
#include "call_fixture.h"
#include "core/api/call_unavailable.h"
#include "realtime/realtime_exception.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

std::int64_t callIdOf(const Json &frame)
{
    return jsonInt(jsonField(frame, "call_id"));
}

// Both tasks run at once (tasks start when made); ends when both have.
QCoro::Task<> both(QCoro::Task<> first, QCoro::Task<> second)
{
    // Both are already running, so awaiting them in turn does not put them in sequence. An
    // exception from the first is rethrown here, and the second is then not awaited.
    co_await std::move(first);
    co_await std::move(second);
}

} // namespace

// Each test opens a new fixture and closes it afterwards. State on the client side is compared at
// once where a timer or an injected frame causes it, and waited for where it depends on a frame
// crossing the link.
class TestCallController : public QObject {
    Q_OBJECT

    CallFixture f;

    // 7 calls 8 and 8 sees it ring.
    std::pair<std::shared_ptr<CallClient>, std::shared_ptr<CallClient>> ringing(bool video = false)
    {
        // Both clients exist before the call is placed, so the service has a callee to send the
        // invitation to.
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        runTask(a->calls->startCall(CallFixture::room(8), video));
        // The waiting check returns from its function without a value, so it needs a lambda here;
        // if it fails, the pair is still returned and the test goes on.
        [&] { QTRY_COMPARE(b->phase(), CallPhase::incoming); }();
        return {a, b};
    }

    // Takes the pair from `ringing()` and answers on the callee's side. The name hides
    // `QObject::connect` within this class, and a failed wait returns only from this helper, not
    // from the test that called it.
    void connect(CallClient &a, CallClient &b)
    {
        runTask(b.calls->accept());
        QTRY_COMPARE(a.phase(), CallPhase::connected);
        QTRY_COMPARE(b.phase(), CallPhase::connected);
    }

private Q_SLOTS:
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void placeAnswerAndHangUp()
    {
        auto [a, b] = ringing(true);
        QCOMPARE(a->phase(), CallPhase::dialing);
        // Copied, because the id is compared after the call has ended and left the client's state.
        const CallInfo placed = *a->call();
        QVERIFY(placed.id > 0);
        QCOMPARE(placed.state, QStringLiteral("ringing"));
        QCOMPARE(b->call()->id, placed.id);
        QVERIFY(b->calls->state().value().camera && b->calls->state().value().speaker);
        const Json start = f.received(QStringLiteral("voip_start")).first();
        // 48 hexadecimal digits, that is 24 bytes; the join of a group call carries 64.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$"))
                    .match(jsonText(start["resume_key"]))
                    .hasMatch());
        QCOMPARE(jsonText(start["mode"]), QStringLiteral("video"));
        QVERIFY(a->record()); // the call is in the journal before it is closed

        connect(*a, *b);
        QCOMPARE(a->peers.made.size(), 1);
        QCOMPARE(b->peers.made.size(), 1);
        // Only the side that placed the call is set up as the caller, and it makes a single offer.
        QVERIFY(a->peers.made[0]->setup.caller && !b->peers.made[0]->setup.caller);
        QCOMPARE(a->peers.made[0]->offers, 1);
        QVERIFY(a->calls->state().value().startedAt);
        QVERIFY(a->calls->busy() && b->calls->busy());

        runTask(a->calls->end());
        QCOMPARE(a->phase(), CallPhase::idle);
        QTRY_COMPARE(b->phase(), CallPhase::idle);
        // Only the side that was hung up on hears of it; the side that ended the call gets no
        // event.
        QCOMPARE(b->eventCodes(), QStringList{QStringLiteral("hangup")});
        QCOMPARE(a->eventCodes(), QStringList{});
        const QList<Json> ends = f.received(QStringLiteral("voip_end"));
        // Only one end goes out: the other side learns of it from the service and must not answer
        // with an end of its own.
        QCOMPARE(ends.size(), 1);
        QCOMPARE(callIdOf(ends[0]), placed.id);
        QVERIFY(ends[0].contains("resume_key") && !ends[0].contains("reason"));
        QVERIFY(a->peers.made[0]->closed && b->peers.made[0]->closed);
        QCOMPARE(a->media->made[0]->disposals, 1);
        // Both journals are emptied: the caller's after its end was sent, the callee's after it
        // was told.
        QTRY_VERIFY(!a->record() && !b->record());
        QTRY_VERIFY(!a->calls->busy() && !b->calls->busy());
        QCOMPARE(f.fakeCalls->call(placed.id)->reason, QStringLiteral("hangup"));
    }

    void declineSendsOnlyTheCallId()
    {
        auto [a, b] = ringing();
        const std::int64_t id = b->call()->id;
        runTask(b->calls->end());
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("rejected")});
        const QList<Json> ends = f.received(QStringLiteral("voip_end"));
        QCOMPARE(ends.size(), 1);
        // A copy with the two envelope fields removed. What is left must be exactly the call id,
        // for example {"call_id":5}, with neither a resume key nor a reason.
        Json payload = ends[0];
        payload.erase("type");
        payload.erase("id");
        QCOMPARE(compactJsonText(payload), QStringLiteral(R"({"call_id":%1})").arg(id));
        QTRY_VERIFY(!a->record() && !b->record());
        QVERIFY(!a->calls->busy() && !b->calls->busy());
    }

    void invitationsWhileBusyOrFromThisAccountAreIgnored_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("shown") << "shown";
        QTest::newRow("restoring") << "restoring";
        QTest::newRow("lease pending") << "lease";
        QTest::newRow("own account") << "own";
    }
    void invitationsWhileBusyOrFromThisAccountAreIgnored()
    {
        QFETCH(QString, why);
        // The other two rows get a client without a controller, since its store must be prepared
        // before a controller reads it.
        auto b = f.client(QStringLiteral("8"), why == QLatin1String("shown") || why == QLatin1String("own"));
        Json invite{{"type", "voip_invite"},
                    {"call",
                     {{"id", 77},
                      {"room_id", kCallRoom},
                      {"caller_id", why == QLatin1String("own") ? 8 : 7},
                      {"callee_id", 9},
                      {"mode", "audio"},
                      {"state", "ringing"},
                      {"created_at", 1}}}};
        if (why == QLatin1String("shown")) {
            // A separate room with another user, so the call that keeps this client busy is not
            // the one the invitation names.
            f.fakeCalls->addRoom(9001, QStringLiteral("8"), QStringLiteral("9"));
            Room other = CallFixture::room(9);
            other.id = 9001;
            runTask(b->calls->startCall(other, false));
            QCOMPARE(b->phase(), CallPhase::dialing);
        } else if (why == QLatin1String("restoring")) {
            // With the store stalled the controller cannot finish restoring. `ready()` is not
            // awaited here, because it would not complete until the stall is lifted.
            b->store->setStalled(true);
            b->makeController(*f.clock);
        } else if (why == QLatin1String("lease")) {
            // A call that could not be closed yet: the service refuses for now.
            f.fakeCalls->refuseEnd << QStringLiteral("TIMEOUT");
            // Written before the controller is made, so that start-up finds an unfinished call 55.
            // The one time-out scripted above keeps it from being closed on the first try, which
            // leaves the lease pending.
            b->store->setValue(b->recordKey(), QStringLiteral(R"({"id":55,"room":8001,"group":false})"));
            b->makeController(*f.clock);
            runTask(b->calls->ready());
            QVERIFY(b->calls->pendingLease());
        }
        // The whole state is copied and compared, so a change to any field would count as a
        // reaction to the invitation.
        const CallState before = b->calls->state().value();
        b->inbox.add(invite);
        QCOMPARE(b->calls->state().value(), before);
        // The single end allowed is the pending lease's attempt to close call 55; the invitation
        // itself may cause neither an answer nor an end.
        QVERIFY(f.received(QStringLiteral("voip_accept")).isEmpty() &&
                f.received(QStringLiteral("voip_end")).size() <= 1);
        if (why == QLatin1String("restoring")) {
            // Rung once the start-up is over, when the service still lists it as ringing for us.
            auto a = f.client(QStringLiteral("7"));
            // Placed while the store is still stalled, so the invitation meets a client that
            // cannot take it yet.
            runTask(a->calls->startCall(CallFixture::room(8), false));
            b->store->setStalled(false);
            runTask(b->calls->ready());
            // The pushed invitation is past, so the client has to ask the service for calls still
            // ringing; it finds the one just placed.
            runTask(b->calls->checkPendingInvite());
            QCOMPARE(b->phase(), CallPhase::incoming);
            QCOMPARE(b->call()->id, a->call()->id);
        }
    }

    void endWhileDialingBeforeTheStartAnswer()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        // The service makes the call but its answer is held, which leaves the client dialling with
        // id 0.
        f.realtime->heldReplyTypes << QStringLiteral("voip_start");
        auto placing = a->calls->startCall(CallFixture::room(8), false);
        QTRY_COMPARE(f.realtime->heldReplies(), 1);
        QCOMPARE(a->call()->id, 0);
        // Ending now clears the client at once, yet there is no id to put into an end.
        runTask(a->calls->end());
        QCOMPARE(a->phase(), CallPhase::idle);
        QVERIFY(f.received(QStringLiteral("voip_end")).isEmpty());
        f.realtime->releaseReplies();
        // The placing task goes on with the answer, learns the id and only then closes the call.
        runTask(std::move(placing));
        const std::int64_t id = f.fakeCalls->calls.begin()->first;
        QTRY_COMPARE(f.received(QStringLiteral("voip_end")).size(), 1);
        QCOMPARE(callIdOf(f.received(QStringLiteral("voip_end"))[0]), id);
        // The callee had been invited in the meantime, so it must be told that the caller gave up.
        QTRY_COMPARE(b->eventCodes(), QStringList{QStringLiteral("cancelled")});
        QTRY_VERIFY(!a->record());
        QVERIFY(!a->calls->busy());
    }

    void acceptedBeforeTheStartAnswerMakesOneOffer()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        // The service marks the call accepted before it answers the start, so the news of the
        // acceptance overtakes that answer.
        f.fakeCalls->acceptBeforeStartAnswer = true;
        f.realtime->heldReplyTypes << QStringLiteral("voip_start");
        auto placing = a->calls->startCall(CallFixture::room(8), false);
        // The pushed frame alone brings both the state and the id; the answer that normally
        // carries the id is still held.
        QTRY_VERIFY(a->call() && a->call()->state == QLatin1String("active"));
        QVERIFY(a->call()->id > 0);
        // No connection is opened on the push alone. If both the push and the answer opened one,
        // there would be two peers and two offers.
        QVERIFY(a->peers.made.isEmpty());
        f.realtime->releaseReplies();
        runTask(std::move(placing));
        QCOMPARE(a->peers.made.size(), 1);
        // The service accepted by itself and no client answered, so the connection cannot get
        // beyond this phase.
        QCOMPARE(a->phase(), CallPhase::connecting);
        QTRY_COMPARE(f.received(QStringLiteral("voip_signal"), QStringLiteral("7")).size(), 1);
        QCOMPARE(jsonText(f.received(QStringLiteral("voip_signal"))[0]["signal"]["type"]),
                 QStringLiteral("offer"));
    }

    void answeredOnAnotherDevice()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        // A second client of the same user: both are invited, and only one may take the call.
        auto other = f.client(QStringLiteral("8"));
        runTask(a->calls->startCall(CallFixture::room(8), false));
        // Both must be ringing before one accepts, otherwise the second might not have been
        // invited yet.
        QTRY_COMPARE(other->phase(), CallPhase::incoming);
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        runTask(b->calls->accept());
        QTRY_COMPARE(other->phase(), CallPhase::idle);
        QCOMPARE(other->eventCodes(), QStringList{QStringLiteral("answeredElsewhere")});
        QTRY_COMPARE(b->phase(), CallPhase::connected);
        // Nothing went out from the other device: one answer, no end.
        QCOMPARE(f.received(QStringLiteral("voip_accept")).size(), 1);
        QVERIFY(f.received(QStringLiteral("voip_end")).isEmpty());
        // Ringing alone leaves nothing to close, so this device is free at once.
        QVERIFY(!other->record() && !other->calls->busy());
    }

    void glareRingsOutOnBothSides()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        int invitations = 0;
        const auto countInvitations = [&invitations](const Json &frame) {
            if (jsonText(jsonField(frame, "type")) == QLatin1String("voip_invite"))
                ++invitations;
        };
        const Subscription toA = a->socket->events().listen(countInvitations);
        const Subscription toB = b->socket->events().listen(countInvitations);
        // Both place their calls at once: started one after the other, the first invitation
        // could ring the second side before it dials (a busy machine delivers it that early).
        runTask(both(a->calls->startCall(CallFixture::room(8), false), b->calls->startCall(CallFixture::room(7), false)));
        QTRY_COMPARE(f.fakeCalls->calls.size(), std::size_t(2));
        // Each invitation must have arrived before the phases are compared; otherwise a client
        // could seem to ignore one it had not received.
        QTRY_COMPARE(invitations, 2); // both reach the other side and are ignored there
        QCOMPARE(a->phase(), CallPhase::dialing);
        QCOMPARE(b->phase(), CallPhase::dialing);
        // The clock is shared, so this one step brings both calls to the service's ring limit.
        f.clock->advance(45s);
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QTRY_COMPARE(b->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("timeout")});
        QCOMPARE(b->eventCodes(), QStringList{QStringLiteral("timeout")});
        QTRY_VERIFY(!a->record() && !b->record());
    }

    void linkLostWhileDialingEndsTheCallOnceOnline()
    {
        auto a = f.client(QStringLiteral("7"));
        runTask(a->calls->startCall(CallFixture::room(8), false));
        // Read beforehand, because the call is gone from the client once the link is lost.
        const std::int64_t id = a->call()->id;
        f.realtime->dropLinks();
        QTRY_COMPARE(a->phase(), CallPhase::idle);
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("networkLost")});
        // The end cannot leave while the link is down; the client keeps the call as unfinished and
        // closes it after reconnecting.
        QVERIFY(f.waitOnline(*a));
        QTRY_COMPARE(f.received(QStringLiteral("voip_end")).size(), 1);
        QCOMPARE(callIdOf(f.received(QStringLiteral("voip_end"))[0]), id);
        QTRY_VERIFY(!a->record() && !a->calls->busy());
    }

    void signalsBeforeThePeerAreKeptInOrderUpTo128()
    {
        auto [a, b] = ringing();
        const std::int64_t id = b->call()->id;
        // Numbers 0 to 128 are one more than fit. The oldest is dropped, so 1 to 128 remain and
        // place i holds i + 1.
        for (int i = 0; i < 129; ++i)
            b->inbox.add(Json{
                {"type", "voip_signal"}, {"call_id", id}, {"signal", {{"type", "candidate"}, {"n", i}}}});
        // A signal for another call must not take up a place: if kept, it would push out number 1
        // and the first one handled would be 2.
        b->inbox.add(Json{
            {"type", "voip_signal"}, {"call_id", id + 1}, {"signal", {{"type", "candidate"}, {"n", -1}}}});
        connect(*a, *b);
        const QList<Json> handled = b->peers.made[0]->handled;
        // At least 128, since signals from the caller's peer may follow the kept ones once the
        // call is answered.
        QVERIFY(handled.size() >= 128);
        for (int i = 0; i < 128; ++i)
            QCOMPARE(jsonInt(handled[i]["n"]), i + 1);
    }

    void calleeVanishingAfterAcceptingFailsTheConnection()
    {
        auto [a, b] = ringing();
        // With silent peers on both sides the call stays in the connecting phase, which the time
        // limit needs.
        b->peers.silent = true;
        a->peers.silent = true;
        runTask(b->calls->accept());
        QTRY_COMPARE(a->phase(), CallPhase::connecting);
        // The offer is through before the callee goes: one still awaiting its answer when the
        // clock jumps would time out and fail the call before the connection limit does.
        QTRY_VERIFY(!a->peers.made.isEmpty() && a->peers.made[0]->offersDelivered == 1);
        // Kept for the comparison below, as the caller's call is cleared when the limit strikes.
        const std::int64_t id = a->call()->id;
        // The controller goes first and its link after it, so the callee disappears without
        // sending an end and the caller has only its own timer to rely on.
        runTask(b->calls->dispose());
        runTask(b->socket->dispose());
        // At 59 s the attempt is still running; the next second completes the 60 s and ends it.
        f.clock->advance(59s);
        QCOMPARE(a->phase(), CallPhase::connecting);
        f.clock->advance(1s);
        // The timer fires within the advance, so event and phase are compared directly. Only the
        // end sent to the service has to be waited for.
        QCOMPARE(a->eventCodes(), QStringList{QStringLiteral("connectFailed")});
        QCOMPARE(a->phase(), CallPhase::idle);
        QTRY_COMPARE(f.received(QStringLiteral("voip_end"), QStringLiteral("7")).size(), 1);
        const Json end = f.received(QStringLiteral("voip_end"), QStringLiteral("7"))[0];
        QCOMPARE(callIdOf(end), id);
        // The service is given a reason of its own wording, unlike the "connectFailed" reported to
        // the user and unlike a plain hang-up, which sends none.
        QCOMPARE(jsonText(end["reason"]), QStringLiteral("connection_failed"));
        QTRY_VERIFY(!a->record());
        QVERIFY(b->record()); // the vanished client's next controller closes it
    }

    void ringCheckAsksTheService_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::addColumn<QString>("serviceState");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("event");
        // The phases are texts as `callPhaseName` gives them, and an empty event means that none
        // is expected.
        QTest::newRow("active while dialing") << true << "active"
                                              << "connecting"
                                              << "";
        QTest::newRow("ended while dialing") << true << "ended"
                                             << "idle"
                                             << "cancelled";
        QTest::newRow("ended while ringing") << false << "ended"
                                             << "idle"
                                             << "cancelled";
    }
    void ringCheckAsksTheService()
    {
        QFETCH(bool, caller);
        QFETCH(QString, serviceState);
        QFETCH(QString, phase);
        QFETCH(QString, event);
        auto [a, b] = ringing();
        // A reference to one of the pair: the side whose check is tested, while the other plays no
        // further part.
        auto &side = caller ? a : b;
        // The service changed the call without telling this client.
        fake::FakeCalls::Call &call = f.fakeCalls->calls.begin()->second;
        // Written straight into the service's record, so no frame is pushed and the client can
        // learn of it only by asking.
        call.state = serviceState;
        if (serviceState == QLatin1String("ended"))
            call.reason = QStringLiteral("cancelled");
        // One second beyond the 45 s ring limit. The record was changed before, so the reported
        // event is "cancelled" from the service and not "timeout".
        f.clock->advance(46s);
        // The check is a real request to the fake service, which a busy machine answers late.
        QTRY_COMPARE_WITH_TIMEOUT(callPhaseName(side->phase()), phase, 20000);
        // An empty text must become an empty list; a list holding one empty text would not match a
        // client without events.
        QCOMPARE(side->eventCodes(), event.isEmpty() ? QStringList() : QStringList{event});
        if (phase == QLatin1String("connecting"))
            QCOMPARE(side->peers.made.size(), 1);
        // Only the callee whose call ended goes on to the late invitation.
        if (caller || phase != QLatin1String("idle"))
            return;
        // The invitation of the call that ended, arriving late (a frame held up on a loaded
        // link), rings nothing.
        QTRY_VERIFY(!side->calls->busy());
        // A copy set back to ringing, so the frame looks as it did when first sent while the
        // service's record stays ended.
        fake::FakeCalls::Call rung = call;
        rung.state = QStringLiteral("ringing");
        rung.reason.clear();
        // The client is no longer busy at this point, so being occupied cannot be why it stays
        // quiet: it has to recognise the ended call.
        side->inbox.add(Json{{"type", "voip_invite"}, {"call", fake::FakeCalls::callJson(rung)}});
        QCOMPARE(callPhaseName(side->phase()), QStringLiteral("idle"));
        QCOMPARE(side->eventCodes(), QStringList{event});
    }

    // The list asked for while idle arrives after the call it shows ringing has rung and
    // ended here: it must not ring again.
    void aLateCallListDoesNotRingAnEndedCall()
    {
        auto a = f.client(QStringLiteral("7"));
        auto b = f.client(QStringLiteral("8"));
        // Pushed frames no longer reach this client; from here on it hears only what the test puts
        // into its inbox.
        b->linkFrames.cancel(); // b does not hear the invitation yet
        // The list b asks for as its link comes up is answered before there is a call.
        const auto asked = [&] {
            return int(std::count_if(f.service->log().begin(), f.service->log().end(), [](const fake::FakeRequest &r) {
                return r.userId == QLatin1String("8") && r.operation == QLatin1String("user@qel_voip_user_calls");
            }));
        };
        // The first request has to be over with before the hold is set, otherwise the hold could
        // catch its answer instead of the one meant.
        QTRY_COMPARE(asked(), 1);
        runTask(a->calls->startCall(CallFixture::room(8), false));
        QCOMPARE(b->phase(), CallPhase::idle);
        f.service->faults().holdAnswerOf = QStringLiteral("user@qel_voip_user_calls");
        // One answer only, so later requests for the list go through unhindered.
        f.service->faults().holdAnswers = 1;
        // Left running while its answer is held, so that the call can ring and be declined in the
        // meantime.
        auto checking = b->calls->checkPendingInvite();
        QTRY_COMPARE(f.service->heldAnswers(), 1);
        b->inbox.add(Json{{"type", "voip_invite"}, {"call", fake::FakeCalls::callJson(f.fakeCalls->calls.begin()->second)}});
        QTRY_COMPARE(b->phase(), CallPhase::incoming);
        // The decline happens before the held list is released, which makes the list outdated on
        // arrival.
        runTask(b->calls->end());
        QCOMPARE(b->phase(), CallPhase::idle);
        f.service->releaseHeldAnswers();
        runTask(std::move(checking));
        // The released list has been dealt with by now, since the task that asked for it is
        // finished.
        QCOMPARE(b->phase(), CallPhase::idle);
        QVERIFY(f.received(QStringLiteral("voip_accept")).isEmpty());
    }

    void disposeMidCallLeavesTheLeaseForTheNextController()
    {
        auto [a, b] = ringing();
        connect(*a, *b);
        const std::int64_t id = a->call()->id;
        // Disposing is not hanging up: no end is sent, the other side stays connected, and the
        // journal keeps the call.
        runTask(a->calls->dispose());
        QVERIFY(a->record());
        QVERIFY(f.received(QStringLiteral("voip_end")).isEmpty());
        QCOMPARE(b->phase(), CallPhase::connected);
        // The new controller reads the same store, finds the entry and closes the call rather than
        // resuming it.
        a->makeController(*f.clock);
        runTask(a->calls->ready());
        QTRY_COMPARE(f.received(QStringLiteral("voip_end")).size(), 1);
        QCOMPARE(callIdOf(f.received(QStringLiteral("voip_end"))[0]), id);
        QTRY_COMPARE(b->phase(), CallPhase::idle);
        // For the other side this looks like an ordinary hang-up, although it came from a
        // different controller.
        QCOMPARE(b->eventCodes(), QStringList{QStringLiteral("hangup")});
        QTRY_VERIFY(!a->record() && !a->calls->busy());
    }

    void mediaRefusalsAndCameraFallback()
    {
        auto a = f.client(QStringLiteral("7"));
        // The refusal's text becomes the second part of the code: "denied" is reported as
        // "media:denied".
        a->media->refuse = QStringLiteral("denied");
        try {
            runTask(a->calls->startCall(CallFixture::room(8), true));
            QFAIL("placed without media");
        } catch (const CallUnavailable &e) {
            QCOMPARE(e.code(), QStringLiteral("media:denied"));
        }
        // Media are opened before the service is asked, so a refusal leaves no call behind and
        // nothing to close.
        QVERIFY(f.received(QStringLiteral("voip_start")).isEmpty());
        QVERIFY(!a->calls->busy() && !a->record());

        a->media->refuse.reset();
        // A missing camera is no refusal: the video call is placed all the same and marked as
        // having none available.
        a->media->noCamera = true;
        runTask(a->calls->startCall(CallFixture::room(8), true));
        QVERIFY(!a->calls->state().value().camera && a->calls->state().value().cameraUnavailable);
        // Trying again while the camera is still missing changes nothing and does not disturb the
        // call.
        runTask(a->calls->toggleCamera());
        QVERIFY(!a->calls->state().value().camera && a->calls->state().value().cameraUnavailable);
        try {
            // Refused because the call above is still shown; the earlier failed attempt had left
            // the client free.
            runTask(a->calls->startCall(CallFixture::room(8), false));
            QFAIL("a second call while one is shown");
        } catch (const CallUnavailable &e) {
            QCOMPARE(e.code(), QStringLiteral("busy"));
        }
    }

    // --- closing leases ------------------------------------------------------------------

    void aRefusedEndCountsAsClosedAndLinkTroubleRetries()
    {
        auto a = f.client(QStringLiteral("7"), false);
        const QString record = QStringLiteral(R"({"id":900,"room":8001,"group":false,"key":null})");
        a->store->setValue(a->recordKey(), record);
        // The answers are used up one per attempt: six time-outs, then a 404. The first attempt
        // and six repeats make seven, so the last repeat meets the 404.
        f.fakeCalls->refuseEnd = QStringList(6, QStringLiteral("TIMEOUT")) << QStringLiteral("404");
        a->makeController(*f.clock);
        runTask(a->calls->ready());
        QCOMPARE(f.received(QStringLiteral("voip_end")).size(), 1);
        // The delay doubles from 3 s to 48 s; the next would be 96 s but is held at 60 s.
        for (const int seconds : {3, 6, 12, 24, 48, 60}) {
            const qsizetype before = f.received(QStringLiteral("voip_end")).size();
            // Waits until the next attempt is scheduled, which happens only after the previous
            // answer has arrived. Moving the clock earlier would pass over a timer not yet set.
            QTRY_COMPARE(f.clock->nextDueInMs(), seconds * 1000);
            f.clock->advance(std::chrono::seconds(seconds));
            QTRY_COMPARE(f.received(QStringLiteral("voip_end")).size(), before + 1);
        }
        // The 404 means there is nothing left to close, so the entry is dropped just as after a
        // successful end.
        QTRY_VERIFY(!a->record());
        QVERIFY(!a->calls->busy());
    }

    void anUnlistedLeaseWaitsThirtySecondsThenDrops()
    {
        auto a = f.client(QStringLiteral("7"), false);
        // An entry with id 0 belongs to a call whose start was never answered. Its creation time
        // is set to now, so the 30 s window begins with the test.
        a->store->setValue(
            a->recordKey(),
            QStringLiteral(R"({"id":0,"room":8001,"group":false,"created":%1})").arg(f.clock->nowMs()));
        a->makeController(*f.clock);
        runTask(a->calls->ready());
        // Each attempt looks for the call in the service's list and finds none. After 3, 6 and 12
        // s the entry is 21 s old and has to be kept.
        for (const int seconds : {3, 6, 12}) {
            QVERIFY(a->calls->pendingLease());
            QTRY_COMPARE(f.clock->nextDueInMs(), seconds * 1000);
            f.clock->advance(std::chrono::seconds(seconds));
        }
        QTRY_COMPARE(f.clock->nextDueInMs(), 24'000); // 21 s after the lease: still waiting
        QVERIFY(a->calls->pendingLease());
        // This step makes the entry 45 s old, so the attempt due now gives it up.
        f.clock->advance(24s); // past its window
        QTRY_VERIFY(!a->calls->pendingLease());
        QVERIFY(!a->record());
        // Without an id there was no call to end, so the whole search sent none.
        QVERIFY(f.received(QStringLiteral("voip_end")).isEmpty());
    }

    void anUnnumberedLeaseEndsOnlyItsOwnCalls()
    {
        // Two of this user's calls in the room, an ended one, and the peer's new call.
        auto a = f.client(QStringLiteral("7"), false);
        const qint64 now = f.clock->nowSeconds();
        // Writes straight into the service's records without telling a client. The creation time
        // is in seconds, while the journal entry below holds milliseconds.
        auto add = [&](std::int64_t id, const char *caller, const char *state, qint64 created) {
            fake::FakeCalls::Call c;
            c.id = id;
            c.room = kCallRoom;
            c.caller = QString::fromLatin1(caller);
            // Compared as a string view because `==` on two character pointers would compare
            // addresses, not text. The callee is whichever of the two users is not the caller.
            c.callee = std::string_view(caller) == "7" ? QStringLiteral("8") : QStringLiteral("7");
            c.mode = QStringLiteral("audio");
            c.state = QString::fromLatin1(state);
            c.createdAt = created;
            f.fakeCalls->calls[id] = c;
        };
        // Only 11 and 12 qualify. Call 13 has already ended, 14 was placed by the other user, and
        // 15 is 600 s older than the entry; 12, at 30 s, is still close enough.
        add(11, "7", "ringing", now);
        add(12, "7", "active", now - 30);
        add(13, "7", "ended", now);
        add(14, "8", "ringing", now);
        add(15, "7", "ringing", now - 600);
        // Without an id the controller has to pick its calls from the list by room, caller, state
        // and age.
        a->store->setValue(a->recordKey(),
                           QStringLiteral(R"({"id":0,"room":8001,"group":false,"key":"%1","created":%2})")
                               .arg(QString(48, QLatin1Char('c')))
                               .arg(f.clock->nowMs()));
        a->makeController(*f.clock);
        runTask(a->calls->ready());
        QList<std::int64_t> ended;
        for (const Json &e : f.received(QStringLiteral("voip_end")))
            ended << callIdOf(e);
        // Compares the ids in the order the ends arrived, so an additional end or a missing one
        // would fail here too.
        QCOMPARE(ended, (QList<std::int64_t>{11, 12}));
        // The other user's call must go on ringing even though it is in the same room and just as
        // new.
        QCOMPARE(f.fakeCalls->call(14)->state, QStringLiteral("ringing"));
        QVERIFY(!a->record());
    }
};

// An event loop without a display is all that the link and the tasks need.
QTEST_GUILESS_MAIN(TestCallController)
#include "tst_call_controller.moc"
