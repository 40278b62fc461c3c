/*
 * Drives one user's calls, from ringing to cleanup. Socket frames pass one at a time through
 * onMessage, drainMessages and dispatch, and results of the service's call list are turned into
 * frames for the same path. What is shown lives in m_state, and teardown raises m_generation,
 * which coroutines compare after a suspension to notice that their call is gone. A lease is
 * journalled before a call is requested; once the call is over it becomes m_pending and is flushed
 * until the service accepts the end. Objects must come from create(), which starts the
 * subscriptions.
 */
#include "calls/call_controller.h"

#include "calls/calls_logging.h"
#include "calls/livekit_conference.h"
#include "core/api/call_unavailable.h"
#include "core/format/labels.h"
#include "core/time/clock.h"
#include "data/chat_models.h"
#include "data/repository.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

namespace velmora {

using namespace std::chrono_literals;

namespace {

// A call still ringing after this time is looked up in the service's list, in case the frame that
// ended or accepted it did not arrive.
constexpr auto kRingCheck = 46s;
// Time from the creation of the peer to its first connection, after which the call is given up.
constexpr auto kConnectLimit = 60s;
// A lease without an id whose call is not listed is kept until it is this old, since the call may
// still turn up in the list.
constexpr qint64 kUnlistedLeaseWindowMs = 30'000;
// An id-0 lease ends only calls of its room this user placed no earlier than this before it.
constexpr qint64 kLeaseCallSlackSeconds = 60;

// Error codes after which a leave or end request counts as done. The lease is then dropped, as
// repeating the request would gain nothing; any other error keeps it for a retry.
bool closesLease(const QString &code)
{
    static const QStringList codes{QStringLiteral("403"), QStringLiteral("40300"), QStringLiteral("404"),
                                   QStringLiteral("409"), QStringLiteral("422")};
    return codes.contains(code);
}

// Wraps a listed call as a socket frame, so that dispatch treats it like a pushed one.
Json frameOf(const char *type, const CallInfo &call)
{
    return Json{{"type", type}, {"call", call.toJson()}};
}

} // namespace

std::shared_ptr<CallController> CallController::create(AppUser me, RealtimeSocket *link,
                                                       std::shared_ptr<Repository> repository,
                                                       std::shared_ptr<CallMedia> media,
                                                       std::shared_ptr<CallJournal> journal,
                                                       Stream<Json> messages, Options options)
{
    // Construction and start are separate because weak_from_this() yields nothing until a
    // shared_ptr owns the object, and start hands weak pointers to its listeners.
    auto controller =
        std::make_shared<CallController>(Token{}, std::move(me), link, std::move(repository),
                                         std::move(media), std::move(journal), std::move(options));
    controller->start(std::move(messages));
    return controller;
}

CallController::CallController(Token, AppUser me, RealtimeSocket *link,
                               std::shared_ptr<Repository> repository, std::shared_ptr<CallMedia> media,
                               std::shared_ptr<CallJournal> journal, Options options)
    : m_me(std::move(me)), m_link(link), m_repository(std::move(repository)), m_media(std::move(media)),
      m_journal(std::move(journal)), m_clock(options.clock ? *options.clock : Clock::system()),
      m_peerFactory(std::move(options.peers)), m_roomFactory(std::move(options.rooms)), m_random(std::move(options.random)),
      m_log(std::move(options.log))
{
}

CallController::~CallController() = default;

// Subscribes to frames and link changes and begins reading the journal. The listeners hold weak
// pointers, so a subscription does not keep the controller alive.
void CallController::start(Stream<Json> messages)
{
    std::weak_ptr<CallController> weak = weak_from_this();
    m_subscription = messages.listen([weak](const Json &frame) {
        if (auto self = weak.lock())
            self->onMessage(frame);
    });
    if (m_link) {
        m_statusSubscription = m_link->statusChanges().listen([weak](const LinkStatus &status) {
            if (auto self = weak.lock())
                self->statusChanged(status);
        });
    }
    (void)restore();
    // A link that is already up sends no change, so the online handling is triggered by hand. It
    // is put off to the next turn of the event loop and checks the link again there.
    if (online()) {
        QTimer::singleShot(0, [weak] {
            if (auto self = weak.lock(); self && self->online())
                self->statusChanged(LinkStatus::online);
        });
    }
}

// Takes over the lease that an earlier run left in the journal and makes it pending, so that the
// call it stands for is closed. A journal that cannot be read is logged and treated as empty.
QCoro::Task<> CallController::restore()
{
    auto self = shared_from_this();
    std::optional<CallLease> lease;
    try {
        lease = co_await m_journal->read();
    } catch (...) {
        log(QStringLiteral("Call journal: ") + callErrorTypeName(std::current_exception()));
    }
    m_stored = lease;
    m_pending = lease;
    // Must be cleared before the flush, because flushPending returns without doing anything while
    // it is set.
    m_restoring = false;
    if (!m_disposed)
        co_await flushPending();
    // Releases startCall, accept and checkPendingInvite, which wait for the journal before they
    // act.
    m_ready.resolve();
}

// Whether a new call must be refused. A teardown still running and a lease not yet closed count
// too: the service may still hold the previous call.
bool CallController::busy() const
{
    return m_disposed || m_restoring || m_placing || m_teardown.has_value() ||
           m_state.value().phase != CallPhase::idle || m_pending.has_value();
}

bool CallController::online() const
{
    return m_link && m_link->status() == LinkStatus::online;
}

// The link's connection count. It is compared with m_boundEpoch to notice a reconnect that
// happened between two checks, even if the link is online at both.
int CallController::linkEpoch() const
{
    return m_link ? m_link->connections() : 0;
}

// Replaces the whole state. After disposal nothing is published any more.
void CallController::publish(CallState next)
{
    if (m_disposed)
        return;
    m_state.setValue(std::move(next));
}

// Events depend on the stream being open and not on m_disposed, so they still go out during the
// teardown inside doDispose.
void CallController::emitEvent(std::optional<CallInfo> call, QString code, std::optional<QString> message)
{
    if (m_events.isClosed())
        return;
    m_events.add(CallEvent{std::move(call), std::move(code), std::move(message)});
}

void CallController::log(const QString &line) const
{
    if (m_log)
        m_log(line);
    else
        qCWarning(lcCalls).noquote() << line;
}

// Sends a request over the link. Without a link it throws the same kind of error as a connection
// failure, so callers need no separate case.
QCoro::Task<Json> CallController::request(QString type, Json payload)
{
    if (!m_link)
        throw RealtimeException::offline();
    co_return co_await m_link->request(std::move(type), std::move(payload));
}

// ---- single-flight slots ----------------------------------------------------------------

SharedResult<> CallController::runOnce(Slot CallController::*slot, std::function<QCoro::Task<>()> start)
{
    // A run already in progress is joined: the caller gets its result and the new start function
    // is dropped unused.
    if (this->*slot)
        return *(this->*slot);
    SharedResult<> result;
    // The slot is filled before the work starts, because the work runs at once up to its first
    // suspension and may come back to runOnce for the same slot.
    this->*slot = result;
    (void)driveSlot(weak_from_this(), slot, result, std::move(start));
    return result;
}

// Runs the work of a slot and passes its outcome to all who wait. It keeps only a weak pointer
// itself; the work holds its own reference where it needs the controller.
QCoro::Task<> CallController::driveSlot(std::weak_ptr<CallController> self, Slot CallController::*slot,
                                        SharedResult<> result, std::function<QCoro::Task<>()> start)
{
    std::exception_ptr error;
    try {
        co_await start();
    } catch (...) {
        error = std::current_exception();
    }
    // The slot is freed before the result is resolved, so a waiter woken by it can start a new run
    // and does not meet the finished one. A slot that holds another result by now is left alone.
    if (auto owner = self.lock()) {
        Slot &held = owner.get()->*slot;
        if (held && *held == result)
            held.reset();
    }
    if (error)
        result.fail(error);
    else
        result.resolve();
}

// ---- the message chain --------------------------------------------------------------------

void CallController::onMessage(const Json &frame)
{
    // Queues the frame and starts a drain unless one is running. Frames are thus handled strictly
    // in order, even when one of them suspends.
    m_messages.push_back(frame);
    if (!m_draining)
        (void)drainMessages();
}

QCoro::Task<> CallController::drainMessages()
{
    auto self = shared_from_this();
    m_draining = true;
    while (!m_messages.empty()) {
        // Taken out of the queue before dispatch, since new frames may be appended while dispatch
        // is suspended.
        Json frame = std::move(m_messages.front());
        m_messages.pop_front();
        try {
            co_await dispatch(std::move(frame));
        } catch (...) {
            // One frame's failure does not stop the chain.
        }
    }
    m_draining = false;
}

// Routes one frame by its type. Handlers run to their end before the next frame is taken.
QCoro::Task<> CallController::dispatch(Json frame)
{
    auto self = shared_from_this();
    if (m_disposed)
        co_return;
    const QString type = jsonText(jsonField(frame, "type"));
    if (type.startsWith(QLatin1String("conference_"))) {
        co_await onConferenceFrame(type, std::move(frame));
        co_return;
    }
    const std::optional<CallInfo> &shown = m_state.value().call;
    // While a group call is shown, one-to-one frames are ignored. Ended frames still pass, because
    // onEnded also settles pending leases and remembers the id.
    if (shown && shown->group && type != QLatin1String("voip_ended"))
        co_return;
    const Json &callJson = jsonField(frame, "call");
    std::optional<CallInfo> call;
    if (callJson.is_object())
        call = CallInfo::fromJson(callJson);
    if (type == QLatin1String("voip_invite")) {
        if (call)
            onInvite(*call);
    } else if (type == QLatin1String("voip_accepted")) {
        if (call)
            co_await onAccepted(*call);
    } else if (type == QLatin1String("voip_signal")) {
        co_await onSignal(std::move(frame));
    } else if (type == QLatin1String("voip_resumed")) {
        // A resume concerns us only if it names the shown call.
        if (call && shown && shown->id == call->id)
            beginRecovery();
    } else if (type == QLatin1String("voip_ended")) {
        if (call)
            co_await onEnded(*call);
    }
}

// Remembers the last 32 ended one-to-one calls, so that a late invitation does not ring again. Id
// 0 and repeats are skipped; the 33rd id pushes out the oldest.
void CallController::noteEnded(std::int64_t callId)
{
    constexpr std::size_t kRemembered = 32;
    if (callId <= 0 || std::find(m_endedCalls.begin(), m_endedCalls.end(), callId) != m_endedCalls.end())
        return;
    m_endedCalls.push_back(callId);
    while (m_endedCalls.size() > kRemembered)
        m_endedCalls.pop_front();
}

// Shows an incoming one-to-one call. It is ignored while busy, when this user placed it from
// another device, or when the call has already ended here.
void CallController::onInvite(const CallInfo &call)
{
    if (busy() || call.callerId == m_me.id ||
        std::find(m_endedCalls.begin(), m_endedCalls.end(), call.id) != m_endedCalls.end())
        return;
    CallState fresh;
    fresh.phase = CallPhase::incoming;
    fresh.call = call;
    fresh.mic = true;
    fresh.camera = call.isVideo();
    fresh.speaker = true;
    publish(std::move(fresh));
    startRingTimer(call.id);
}

// Handles an accepted call on both sides. The caller builds the peer and makes the offer; on the
// called side the frame either confirms our own accept or means that another device answered.
QCoro::Task<> CallController::onAccepted(CallInfo call)
{
    auto self = shared_from_this();
    const std::optional<CallInfo> shown = m_state.value().call;
    // The frame can overtake the answer to voip_start. The shown call then still has id 0 and is
    // recognised by its room and caller, and takes over the real id here.
    if ((!shown || shown->id == 0) && m_dialingRoom == call.roomId && call.callerId == m_me.id)
        publish(CallState::Changes{.call = call});
    const std::optional<CallInfo> now = m_state.value().call;
    if (!now || now->id != call.id)
        co_return;
    m_ringTimer.reset();
    publish(CallState::Changes{.call = call});
    if (call.callerId != m_me.id) {
        // This device is the one answering: acceptInvitation builds the peer, so only the phase
        // moves on, and not back from connected.
        if (m_acceptingCall == call.id || m_peer) {
            if (m_state.value().phase != CallPhase::connected)
                publish(CallState::Changes{.phase = CallPhase::connecting});
            co_return;
        }
        // Answered on another device, so the call is only torn down here. end() would close it for
        // that device as well.
        co_await teardown();
        emitEvent(call, QStringLiteral("answeredElsewhere"));
        co_return;
    }
    // With m_dialingRoom set, place() is still waiting for its answer and has no ICE servers yet;
    // it calls this method again once it has them. An existing or growing peer means that the
    // frame is a repeat.
    if (m_dialingRoom || m_peer || m_peerCreation)
        co_return;
    publish(CallState::Changes{.phase = CallPhase::connecting});
    std::exception_ptr failure;
    try {
        co_await createPeer();
        // The peer is missing if the call ended while it was being created.
        if (m_peer)
            co_await m_peer->negotiate();
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again, since the failure may come from the call having ended meanwhile.
    if (failure && m_state.value().call && m_state.value().call->id == call.id) {
        co_await end(QStringLiteral("media_failed"));
        emitEvent(call, QStringLiteral("connectFailed"));
    }
}

// Handles a signal for the shown call. Screen, watch and restart messages are dealt with here;
// anything else goes to the peer.
QCoro::Task<> CallController::onSignal(Json frame)
{
    auto self = shared_from_this();
    const std::optional<CallInfo> &shown = m_state.value().call;
    const Json &signal = jsonField(frame, "signal");
    if (!shown || !signal.is_object() || jsonInt(jsonField(frame, "call_id")) != shown->id)
        co_return;
    if (const Json &screen = jsonField(signal, "screen"); screen.is_boolean()) {
        const bool on = screen.get<bool>();
        // A newly started share is sent at "auto" on the other side, just as startOneToOneShare
        // resets m_watchReceived. Setting the same value here lets sendWatchRequest send only a
        // differing wish.
        if (on && !m_remoteSharing)
            m_watchSent = QStringLiteral("auto");
        m_remoteSharing = on;
        updateRemoteScreen();
        co_return;
    }
    if (const Json &watch = jsonField(signal, "watch"); watch.is_string()) {
        const QString request = jsonText(watch);
        if ((request == QLatin1String("auto") || request == QLatin1String("saver") ||
             request == QLatin1String("paused")) &&
            request != m_watchReceived) {
            // Kept even when nothing is shared. Unknown values and repeats have been filtered out,
            // so the encoder is not set again without need.
            m_watchReceived = request;
            if (m_state.value().sharing && m_peer)
                m_peer->applyShareEncoding(shareEncoding());
        }
        co_return;
    }
    if (jsonField(signal, "restart") == Json(true)) {
        beginRecovery();
        co_return;
    }
    // Signals that arrive before the peer exists are held for makePeer, which replays them in
    // order. Beyond the limit the oldest ones are dropped.
    if (!m_peer) {
        m_pendingSignals.push_back(signal);
        while (m_pendingSignals.size() > std::size_t(kMaxPendingSignals))
            m_pendingSignals.pop_front();
        co_return;
    }
    co_await m_peer->handleSignal(signal);
}

QCoro::Task<> CallController::onEnded(CallInfo call)
{
    auto self = shared_from_this();
    if (!call.group)
        noteEnded(call.id);
    // The service has closed the call that a pending lease stands for, so no end request is
    // needed. The lease is cleared before the await so that a flush starting meanwhile does not
    // pick it up.
    if (m_pending && !m_pending->group && m_pending->id == call.id) {
        const CallLease lease = *std::exchange(m_pending, std::nullopt);
        try {
            co_await forgetLease(lease);
        } catch (...) {
        }
    }
    if (!m_state.value().call && m_dialingRoom == call.roomId && call.callerId == m_me.id)
        publish(CallState::Changes{.call = call});
    const std::optional<CallInfo> shown = m_state.value().call;
    if (!shown || shown->group || shown->id != call.id)
        co_return;
    // Decided now, because teardown resets the phase. An incoming call that timed out is reported
    // as missed, otherwise the service's reason is passed on.
    const bool missed =
        m_state.value().phase == CallPhase::incoming && call.reason == QLatin1String("timeout");
    co_await teardown();
    emitEvent(call, missed ? QStringLiteral("missed") : call.reason);
}

// ---- link changes ------------------------------------------------------------------------

void CallController::statusChanged(LinkStatus status)
{
    if (m_disposed)
        return;
    const CallState &state = m_state.value();
    const bool oneToOne = state.call && !state.call->group;
    // Back online: unfinished leases are closed, the group list is refreshed and a call that rang
    // while we were away is looked for. A running call is touched or recovered, depending on its
    // kind.
    if (status == LinkStatus::online) {
        (void)flushPending();
        (void)refreshConferences();
        (void)checkPendingInvite();
        if (state.call && state.call->group)
            (void)touchConference();
        if (oneToOne && state.call->state == QLatin1String("active"))
            beginRecovery();
        return;
    }
    // Until it is bound again, the peer's signals are refused and markConnected does nothing.
    m_signallingBound = false;
    if (!oneToOne)
        return;
    // An active one-to-one call survives a lost link, because its media does not run over it. It
    // is marked for a resume, and makePeer looks at that mark too.
    if (state.call->state == QLatin1String("active")) {
        m_resumeNeeded = true;
        beginRecovery();
    } else if (state.phase == CallPhase::dialing || state.phase == CallPhase::incoming) {
        // A call still ringing is given up. Its lease is made pending before teardown, which would
        // otherwise remove it from the journal, and it is flushed when the link returns. The copy
        // is needed because teardown empties the state at once.
        const CallInfo call = *state.call;
        if (!m_pending)
            m_pending = m_stored;
        (void)teardown();
        emitEvent(call, QStringLiteral("networkLost"));
    }
}

// Looks for a call that is ringing for this user on the service and whose invitation was not
// received, and feeds it to dispatch as a normal invitation.
QCoro::Task<> CallController::checkPendingInvite()
{
    auto self = shared_from_this();
    co_await m_ready;
    if (busy() || !m_repository)
        co_return;
    // A call that rang and ended here while the list was on its way is listed as ringing:
    // a list answered after any call came and went is too old to ring from.
    const std::int64_t generation = m_generation;
    std::vector<Json> calls;
    try {
        calls = co_await m_repository->listCalls();
    } catch (...) {
        co_return;
    }
    // The generation reveals a call that came and went during the request, which busy() alone
    // would miss.
    if (busy() || generation != m_generation)
        co_return;
    for (const Json &entry : calls) {
        const CallInfo call = CallInfo::fromJson(entry);
        if (call.state == QLatin1String("ringing") && call.calleeId == m_me.id) {
            try {
                co_await dispatch(frameOf("voip_invite", call));
            } catch (...) {
            }
            // Stops after the first match, as one call at most can ring here.
            co_return;
        }
    }
}

// ---- ring check ----------------------------------------------------------------------------

void CallController::startRingTimer(std::int64_t callId)
{
    // Replaces an earlier ring timer. The id is passed along so that the check can tell whether
    // the same call is still shown.
    std::weak_ptr<CallController> weak = weak_from_this();
    m_ringTimer = m_clock.singleShot(kRingCheck, [weak, callId] {
        if (auto self = weak.lock())
            (void)self->ringCheck(callId);
    });
}

// Asks the service what became of a call that is still ringing. If the list cannot be read or does
// not contain the call, nothing changes and the check is not repeated.
QCoro::Task<> CallController::ringCheck(std::int64_t callId)
{
    auto self = shared_from_this();
    const std::int64_t generation = m_generation;
    const CallState &state = m_state.value();
    if (!state.call || state.call->id != callId ||
        (state.phase != CallPhase::incoming && state.phase != CallPhase::dialing) || !m_repository)
        co_return;
    std::vector<Json> calls;
    try {
        calls = co_await m_repository->listCalls(callId);
    } catch (...) {
        co_return;
    }
    if (generation != m_generation)
        co_return;
    const auto it = std::find_if(calls.begin(), calls.end(),
                                 [callId](const Json &c) { return jsonInt(jsonField(c, "id")) == callId; });
    if (it == calls.end())
        co_return;
    const CallInfo listed = CallInfo::fromJson(*it);
    try {
        // Found changes go through dispatch and thus take the same path as pushed frames. An
        // active call matters only to the caller, who is still dialing.
        if (listed.state == QLatin1String("ended"))
            co_await dispatch(frameOf("voip_ended", listed));
        else if (listed.state == QLatin1String("active") && m_state.value().phase == CallPhase::dialing)
            co_await dispatch(frameOf("voip_accepted", listed));
    } catch (...) {
    }
}

// ---- placing and accepting --------------------------------------------------------------------

QCoro::Task<> CallController::startCall(Room room, bool video)
{
    // Starts a call in a room. The journal must have been read and a pending lease flushed first,
    // because both count as busy.
    auto self = shared_from_this();
    co_await m_ready;
    co_await flushPending();
    if (busy())
        throw CallUnavailable(QStringLiteral("busy"));
    if (!online())
        throw CallUnavailable(QStringLiteral("offline"));
    // Set without a suspension after the busy check, so a second call cannot slip in between.
    m_placing = true;
    co_await whilePlacing(place(std::move(room), video));
}

// Runs the placing or accepting step and clears m_placing however it ends. It holds the reference
// that keeps the controller alive for place and acceptInvitation, which take none themselves.
QCoro::Task<> CallController::whilePlacing(QCoro::Task<> step)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the flush, which does nothing while m_placing is set. Leases left by a call
    // that was ended halfway depend on this flush.
    m_placing = false;
    // A lease left by the step (or waiting since before it) is closed now.
    (void)flushPending();
    if (failure)
        std::rethrow_exception(failure);
}

// Places a call. Group rooms go to joinConference; for others the media is opened first, then the
// call is shown, its lease stored and voip_start sent.
QCoro::Task<> CallController::place(Room room, bool video)
{
    if (room.kind == QLatin1String("group")) {
        QString mode = QLatin1String(video ? "video" : "audio");
        co_await joinConference(room.id, std::move(mode), std::nullopt);
        co_return;
    }
    const std::int64_t generation = m_generation;
    const QString mode = QLatin1String(video ? "video" : "audio");
    std::shared_ptr<LocalMedia> media;
    try {
        // Opened before anything is shown or sent, so a missing microphone leaves nothing to undo
        // on the service.
        media = co_await m_media->open(video);
    } catch (const MediaUnavailable &e) {
        throw CallUnavailable(QStringLiteral("media:") + e.reason());
    }
    // Opening devices can take a while, and a call may have come in since. The media is not yet in
    // the state where teardown would find it, so it is disposed here.
    if (generation != m_generation || m_disposed || m_state.value().phase != CallPhase::idle || m_pending) {
        co_await media->dispose();
        throw CallUnavailable(QStringLiteral("busy"));
    }
    m_dialingRoom = room.id;
    m_resumeKey = randomHex(24, m_random);
    // The id is 0 until the service answers. If the app stops before that, doFlush finds the call
    // by its room, caller and creation time.
    CallLease lease(false, 0, room.id, m_clock.nowMs(), m_resumeKey);

    CallState fresh;
    fresh.phase = CallPhase::dialing;
    CallInfo call;
    call.roomId = room.id;
    call.callerId = m_me.id;
    call.calleeId = room.peerId;
    call.mode = mode;
    call.state = QStringLiteral("ringing");
    fresh.call = call;
    fresh.mic = true;
    // A video call without a camera goes ahead with sound only and carries the unavailable flag.
    fresh.camera = video && media->hasVideo();
    fresh.speaker = video;
    fresh.local = media;
    fresh.cameraUnavailable = video && !media->hasVideo();
    publish(std::move(fresh));

    std::exception_ptr failure;
    try {
        co_await storeLease(lease);
        co_await m_media->setSpeaker(video);
        // Ended before the request was sent, so there is no call on the service to close.
        if (generation != m_generation)
            co_return;
        // Built ahead: GCC cannot keep an initializer list's array across a suspension.
        Json startPayload = Json::object();
        startPayload["room_id"] = room.id;
        startPayload["mode"] = mode.toStdString();
        startPayload["resume_key"] = m_resumeKey->toStdString();
        const Json answer = co_await request(QStringLiteral("voip_start"), std::move(startPayload));
        const Json &answered = jsonField(answer, "call");
        // From here the lease names the call itself, and closing it no longer needs a search in
        // the list.
        if (answered.is_object())
            lease = lease.withId(CallInfo::fromJson(answered).id);
        if (generation != m_generation) {
            // Ended during the request: the flush after the start closes it on the service.
            m_pending = lease;
            co_await storeLease(lease);
            co_return;
        }
        co_await storeLease(lease);
        // The same case as above, only that the call ended while the journal was writing. The
        // lease is written again because the teardown may have removed it.
        if (generation != m_generation) {
            m_pending = lease;
            co_await storeLease(lease);
            co_return;
        }
        m_iceServers = readIceServers(jsonField(answer, "ice_servers"));
        // Skipped when an early accepted frame has already put in the real call, which this older
        // ringing answer would overwrite.
        if (answered.is_object() && m_state.value().call && m_state.value().call->id == 0) {
            const CallInfo placed = CallInfo::fromJson(answered);
            publish(CallState::Changes{.call = placed});
            startRingTimer(placed.id);
        }
        // Signals may be sent from now on, but only over the connection that is open at this
        // moment.
        m_signallingBound = true;
        m_boundEpoch = linkEpoch();
        // Cleared before the check below, because onAccepted stops while it is set. If the other
        // side accepted before our answer came, the connection that was put off then is built now.
        m_dialingRoom.reset();
        if (const std::optional<CallInfo> shown = m_state.value().call;
            shown && shown->state == QLatin1String("active"))
            co_await onAccepted(*shown);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The service may have created the call although the request failed. The stored lease becomes
    // pending before teardown so that it is kept, and whilePlacing flushes it afterwards.
    if (generation == m_generation) {
        m_pending = m_stored;
        co_await teardown();
    }
    std::rethrow_exception(failure);
}

// Accepts the ringing invitation. A second press finds m_placing set or another phase and does
// nothing.
QCoro::Task<> CallController::accept()
{
    auto self = shared_from_this();
    co_await m_ready;
    if (m_state.value().phase != CallPhase::incoming || m_placing)
        co_return;
    m_placing = true;
    co_await whilePlacing(acceptInvitation());
}

QCoro::Task<> CallController::acceptInvitation()
{
    // A copy, because the state is replaced several times before this method ends.
    const CallInfo invitation = *m_state.value().call;
    if (invitation.group) {
        m_ringTimer.reset();
        publish(CallState::Changes{.phase = CallPhase::accepting});
        co_await joinConference(invitation.roomId, invitation.mode, invitation);
        co_return;
    }
    const std::int64_t generation = m_generation;
    m_ringTimer.reset();
    // Lets onAccepted tell our own accept from one made on another device.
    m_acceptingCall = invitation.id;
    m_resumeKey = randomHex(24, m_random);
    publish(CallState::Changes{.phase = CallPhase::accepting});
    // Stored before the request, for the same reason as in place(): a break in between still
    // leaves a record with which to close the call.
    co_await storeLease(CallLease(false, invitation.id, invitation.roomId, m_clock.nowMs(), m_resumeKey));
    if (generation != m_generation) {
        // Declined or ended meanwhile: the call is closed without the key it never used.
        if (m_pending && m_pending->id == invitation.id) {
            m_pending = CallLease(false, invitation.id, invitation.roomId, m_clock.nowMs());
            co_await storeLease(*m_pending);
        }
        co_return;
    }
    // The call must be of the same generation and still be the shown one. The references are good
    // for the whole method, as the lambda and the invitation share its coroutine frame.
    const auto stillShown = [this, &invitation, generation] {
        return generation == m_generation && m_state.value().call &&
               m_state.value().call->id == invitation.id;
    };
    std::exception_ptr failure;
    bool unavailable = false;
    try {
        Json acceptPayload = Json::object();
        acceptPayload["call_id"] = invitation.id;
        acceptPayload["resume_key"] = m_resumeKey ? m_resumeKey->toStdString() : std::string();
        const Json answer = co_await request(QStringLiteral("voip_accept"), std::move(acceptPayload));
        if (!stillShown())
            co_return;
        // Read before createPeer, which hands the servers to the new peer.
        m_iceServers = readIceServers(jsonField(answer, "ice_servers"));
        CallInfo call = invitation;
        if (const Json &answered = jsonField(answer, "call"); answered.is_object())
            call = CallInfo::fromJson(answered);
        const bool video = invitation.isVideo();
        std::shared_ptr<LocalMedia> media;
        // Carries the reason out of the handler, since end() has to be awaited and that is not
        // allowed inside a catch.
        std::optional<QString> refused;
        try {
            media = co_await m_media->open(video);
        } catch (const MediaUnavailable &e) {
            refused = e.reason();
        }
        if (refused) {
            // Marks that the call has been ended already, so the general failure path below does
            // not end it a second time.
            unavailable = true;
            if (generation == m_generation)
                co_await end(QStringLiteral("media_failed"));
            throw CallUnavailable(QStringLiteral("media:") + *refused);
        }
        // Hung up while the devices were opening: the media has no owner yet and is released here.
        if (!stillShown()) {
            co_await media->dispose();
            co_return;
        }
        publish(CallState::Changes{.call = call,
                                   .camera = video && media->hasVideo(),
                                   .speaker = video,
                                   .local = media,
                                   .cameraUnavailable = video && !media->hasVideo()});
        co_await m_media->setSpeaker(video);
        co_await createPeer();
        // The peer may have connected during its creation, or the call may be over. Neither may be
        // set back to connecting.
        if (m_state.value().call && m_state.value().call->id == invitation.id &&
            m_state.value().phase != CallPhase::connected && generation == m_generation)
            publish(CallState::Changes{.phase = CallPhase::connecting});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!unavailable && stillShown())
        co_await end(QStringLiteral("media_failed"));
    std::rethrow_exception(failure);
}

// ---- the peer -------------------------------------------------------------------------------

SharedResult<> CallController::createPeer()
{
    // Callers that overlap share one creation, so two peers for one call cannot arise. doTeardown
    // waits on the same slot.
    return runOnce(&CallController::m_peerCreation, [this]() -> QCoro::Task<> { co_await makePeer(); });
}

// Builds the peer for the shown call, wires its callbacks and replays the signals that came early.
// It needs a call and local media and returns quietly without them.
QCoro::Task<> CallController::makePeer()
{
    auto self = shared_from_this();
    const CallState &state = m_state.value();
    if (!state.call || !state.local)
        co_return;
    const std::int64_t generation = m_generation;
    const std::int64_t callId = state.call->id;
    // While a resume is outstanding the peer starts unbound, and its signals fail until recovery
    // has bound it.
    m_signallingBound = online() && !m_resumeNeeded;
    m_boundEpoch = linkEpoch();
    if (!m_peerFactory)
        throw MediaUnavailable(QStringLiteral("busy"));

    std::weak_ptr<CallController> weak = weak_from_this();
    // Gives the controller only while this call's generation lasts, so callbacks of a peer that is
    // being closed cannot touch the next call.
    auto current = [weak, generation]() -> std::shared_ptr<CallController> {
        auto owner = weak.lock();
        return owner && owner->m_generation == generation ? owner : nullptr;
    };
    CallPeerSetup setup;
    setup.iceServers = m_iceServers;
    setup.caller = state.call->callerId == m_me.id;
    setup.local = state.local->stream();
    setup.onRemote = [current](std::shared_ptr<MediaStream> stream) {
        if (auto owner = current())
            owner->publish(CallState::Changes{.remote = std::move(stream)});
    };
    setup.onScreen = [current](std::shared_ptr<MediaStream> stream) {
        if (auto owner = current()) {
            owner->m_remoteScreenStream = std::move(stream);
            owner->updateRemoteScreen();
        }
    };
    // Any report other than "connected" is taken as trouble and starts recovery.
    setup.onState = [current](QString text) {
        auto owner = current();
        if (!owner)
            return;
        if (text == QLatin1String("connected"))
            owner->markConnected();
        else
            owner->beginRecovery();
    };
    // Sends the peer's signals over the link. They are refused if the link has reconnected since
    // binding: bound at connection 3, a signal at connection 4 throws although the link is online,
    // and recovery has to bind again.
    setup.onSignal = [current, callId](Json signal) -> QCoro::Task<> {
        auto owner = current();
        if (!owner || !owner->m_signallingBound || !owner->online() ||
            owner->linkEpoch() != owner->m_boundEpoch)
            throw RealtimeException(QStringLiteral("CLOSED"), QStringLiteral("Signalling is recovering"));
        Json payload = Json::object();
        payload["call_id"] = callId;
        payload["signal"] = std::move(signal);
        co_await owner->request(QStringLiteral("voip_signal"), std::move(payload));
    };

    std::shared_ptr<CallPeer> peer = co_await m_peerFactory(std::move(setup));
    // The call ended during creation. m_peer was still empty when teardown took it over, so this
    // peer is closed here.
    if (generation != m_generation) {
        co_await peer->close();
        co_return;
    }
    m_peer = peer;
    // Gives up a call that has not connected in time. The event goes out before end(), whose
    // teardown clears the call that it names.
    m_connectTimer = m_clock.singleShot(kConnectLimit, [weak, generation] {
        auto owner = weak.lock();
        if (!owner || owner->m_generation != generation ||
            owner->m_state.value().phase == CallPhase::connected)
            return;
        owner->emitEvent(owner->m_state.value().call, QStringLiteral("connectFailed"));
        (void)owner->end(QStringLiteral("connection_failed"));
    });
    // Taken out as a whole and replayed in order of arrival. One signal that fails does not hold
    // up the rest.
    std::deque<Json> early = std::exchange(m_pendingSignals, {});
    for (Json &signal : early) {
        try {
            co_await peer->handleSignal(std::move(signal));
        } catch (...) {
        }
        if (generation != m_generation)
            co_return;
    }
    // The link was lost before or during the creation, and recovery can do its work now that a
    // peer exists.
    if (m_resumeNeeded)
        beginRecovery();
}

// Moves the call to connected and stops the connect and recovery timers. A report is ignored
// unless signalling is bound to the present connection, since recovery is then still under way.
void CallController::markConnected()
{
    if (!m_signallingBound || !online() || linkEpoch() != m_boundEpoch)
        return;
    m_connectTimer.reset();
    m_recoveryDeadlineTimer.reset();
    m_recoveryAttemptTimer.reset();
    m_recoveryDeadline.reset();
    // The first start time is kept across reconnects, so the shown duration does not begin again.
    const std::optional<std::int64_t> startedAt = m_state.value().startedAt;
    publish(CallState::Changes{.phase = CallPhase::connected,
                               .startedAt = startedAt ? *startedAt : m_clock.nowMs()});
    // A share running across a reconnect announces itself again, and a watched one is asked
    // for again.
    if (m_state.value().sharing)
        (void)sendScreenSignal(true);
    if (m_remoteSharing)
        (void)sendWatchRequest(true);
}

// ---- ending -----------------------------------------------------------------------------------

QCoro::Task<> CallController::end(std::optional<QString> reason)
{
    auto self = shared_from_this();
    // A copy, because teardown empties the state. Without a call there is nothing to end.
    const std::optional<CallInfo> shown = m_state.value().call;
    if (!shown)
        co_return;
    // The pending lease is made before teardown, which clears the resume key it needs and would
    // remove the stored lease. A journal that fails is only logged: the flush below works from
    // memory.
    if (!shown->group) {
        noteEnded(shown->id);
        m_pending = CallLease(false, shown->id, shown->roomId, m_clock.nowMs(), m_resumeKey, reason);
        try {
            co_await storeLease(*m_pending);
        } catch (...) {
            log(QStringLiteral("Call journal: ") + callErrorTypeName(std::current_exception()));
        }
        co_await teardown();
    } else {
        // A key exists only once a join was begun. An invitation that is merely declined therefore
        // sends no leave and is just cleared away.
        if (m_conferenceKey && !m_pending)
            m_pending = m_stored
                            ? *m_stored
                            : CallLease(true, shown->id, shown->roomId, m_clock.nowMs(), m_conferenceKey);
        co_await teardown();
    }
    // While a placing step is running this returns at once, and whilePlacing flushes later.
    co_await flushPending();
}

SharedResult<> CallController::teardown()
{
    // Calls that overlap wait for the same run, so the resources are released once.
    return runOnce(&CallController::m_teardown, [this]() -> QCoro::Task<> { co_await doTeardown(); });
}

// Resets everything that belongs to the current call and then releases its resources. Fields are
// cleared and the empty state is published before the first suspension, so others see no call at
// once; busy() stays true until the cleanup is done.
QCoro::Task<> CallController::doTeardown()
{
    auto self = shared_from_this();
    // Raised first: from here on, waiting coroutines and callbacks of this call see that they are
    // outdated.
    ++m_generation;
    m_ringTimer.reset();
    m_connectTimer.reset();
    m_recoveryAttemptTimer.reset();
    m_recoveryDeadlineTimer.reset();
    m_conferenceTouchTimer.reset();
    m_recoveryDeadline.reset();
    m_recoveryAttempt.reset();
    m_resumeKey.reset();
    m_conferenceKey.reset();
    m_signallingBound = false;
    m_resumeNeeded = false;
    m_dialingRoom.reset();
    m_acceptingCall.reset();
    m_pendingSignals.clear();
    m_remoteSharing = false;
    m_remoteScreenStream.reset();
    m_shareSource.reset();
    m_shareRate = 15;
    m_watchReceived = QStringLiteral("auto");
    m_watchSent = QStringLiteral("auto");
    // The resources move into locals before the empty state is published, as the state may hold
    // the last reference to the media and the conference.
    std::shared_ptr<MediaStream> share = std::exchange(m_localShare, nullptr);
    // Remembered now, so that the end of this method removes just this lease and not one stored in
    // the meantime.
    const std::optional<CallLease> setAside = m_stored;
    std::shared_ptr<CallPeer> peer = std::exchange(m_peer, nullptr);
    const Slot creating = m_peerCreation;
    const std::shared_ptr<LocalMedia> local = m_state.value().local;
    const std::shared_ptr<LiveKitConference> conference = m_state.value().conference;
    publish(CallState{});

    // One step after another; a failing step is logged and the next one still runs.
    const auto step = [this](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            log(QStringLiteral("Call cleanup: ") + callErrorTypeName(std::current_exception()));
        }
    };
    // A creation in progress is waited for. It notices the new generation and closes its own peer
    // before the local media is disposed below.
    if (creating)
        co_await step([](SharedResult<> running) -> QCoro::Task<> { co_await running; }(*creating));
    // Connections are closed before the media and the share they send are disposed.
    if (peer)
        co_await step(peer->close());
    if (conference)
        co_await step(conference->close());
    if (local)
        co_await step(local->dispose());
    if (share)
        co_await step([](std::shared_ptr<MediaStream> stream) -> QCoro::Task<> {
            stream->dispose();
            co_return;
        }(std::move(share)));
    co_await step(m_media->setSpeaker(false));
    // With nothing pending, the service needs no further word and the journal entry can go. A
    // pending lease keeps it until doFlush succeeds.
    if (!m_pending && setAside)
        co_await step(forgetLease(*setAside));
}

// Closes the controller for good. Repeated calls during the run wait for the same end.
QCoro::Task<> CallController::dispose()
{
    const SharedResult<> disposing =
        runOnce(&CallController::m_disposing, [this]() -> QCoro::Task<> { co_await doDispose(); });
    co_await disposing;
}

QCoro::Task<> CallController::ready() const
{
    // Copied, so that the wait does not depend on the member of a controller that may be gone by
    // then.
    const SharedResult<> ready = m_ready;
    co_await ready;
}

QCoro::Task<> CallController::doDispose()
{
    auto self = shared_from_this();
    // Set first, as it stops publishing, journal writes and new flushes while the teardown is
    // running.
    m_disposed = true;
    m_statusSubscription.cancel();
    m_subscription.cancel();
    m_leaseRetryTimer.reset();
    // A call still open is not ended on the service here. Making its lease pending keeps teardown
    // from removing the journal entry, and restore() closes the call at the next start.
    if (!m_pending)
        m_pending = m_stored;
    co_await teardown();
    m_events.close();
}

// ---- leases ------------------------------------------------------------------------------------

QCoro::Task<> CallController::storeLease(CallLease lease)
{
    auto self = shared_from_this();
    // The copy in memory is updated even after disposal, when the journal is no longer written.
    m_stored = lease;
    if (!m_disposed)
        co_await m_journal->write(std::move(lease));
}

QCoro::Task<> CallController::forgetLease(CallLease lease)
{
    auto self = shared_from_this();
    // Ignored when another lease has been stored since, so that finishing an old call cannot erase
    // the record of a new one.
    if (m_stored != lease)
        co_return;
    m_stored.reset();
    co_await m_journal->remove(std::move(lease));
}

SharedResult<> CallController::flushPending()
{
    // Before the journal is read, or while a call is being placed, the caller gets a finished
    // result. restore() and whilePlacing flush by themselves afterwards.
    if (m_restoring || m_placing) {
        SharedResult<> done;
        done.resolve();
        return done;
    }
    return runOnce(&CallController::m_flush, [this]() -> QCoro::Task<> { co_await doFlush(); });
}

// Closes the pending lease's call on the service. It collects the ids the lease stands for, sends
// an end or leave for them, and drops the lease if all were settled; otherwise scheduleRetry plans
// another try.
QCoro::Task<> CallController::doFlush()
{
    auto self = shared_from_this();
    if (m_disposed || m_restoring || m_placing || !m_pending || !online())
        co_return;
    // A copy to work with, since m_pending can be replaced while the requests run. The two are
    // compared before anything is cleared.
    const CallLease lease = *m_pending;
    bool closed = false;
    std::vector<std::int64_t> ids;
    // False when the list could not be read. The lease then stays pending, as an empty result
    // would prove nothing.
    bool listed = true;
    if (lease.id >= 1) {
        ids.push_back(lease.id);
    } else if (!m_repository) {
        listed = false;
    } else {
        try {
            if (lease.group) {
                const Repository::ConferenceList conferences = co_await m_repository->listConferences();
                for (const Json &entry : conferences.list)
                    if (jsonInt(jsonField(entry, "room_id")) == lease.room &&
                        jsonField(entry, "id").is_number_integer())
                        ids.push_back(jsonInt(jsonField(entry, "id")));
            } else {
                // Only calls this user placed for this lease: the room's other calls may be the
                // peer's new call.
                for (const Json &entry : co_await m_repository->listCalls()) {
                    // Lease times are in milliseconds and call times in seconds. A lease made at
                    // 500'000 ms accepts calls created from second 440 on, which leaves room for
                    // clocks that differ.
                    const CallInfo call = CallInfo::fromJson(entry);
                    if (call.roomId == lease.room && jsonField(entry, "id").is_number_integer() &&
                        call.callerId == m_me.id && call.state != QLatin1String("ended") &&
                        call.createdAt >= lease.created / 1000 - kLeaseCallSlackSeconds)
                        ids.push_back(call.id);
                }
            }
        } catch (...) {
            listed = false;
        }
    }
    // No matching call is listed. A young lease is kept and tried again, because the call may
    // still appear; from 30 s on it is dropped.
    if (listed && ids.empty()) {
        closed = m_clock.nowMs() - lease.created >= kUnlistedLeaseWindowMs;
    } else if (listed) {
        closed = true;
        for (const std::int64_t id : ids) {
            Json payload = Json::object();
            payload["call_id"] = id;
            if (lease.key)
                payload["resume_key"] = lease.key->toStdString();
            // Only voip_end takes a reason.
            if (!lease.group && lease.reason)
                payload["reason"] = lease.reason->toStdString();
            std::exception_ptr failure;
            // A plain local: GCC 12 miscompiles a conditional temporary inside co_await.
            QString operation = lease.group ? QStringLiteral("conference_leave") : QStringLiteral("voip_end");
            try {
                co_await request(std::move(operation), std::move(payload));
            } catch (const RealtimeException &e) {
                if (!closesLease(e.code()))
                    failure = std::current_exception();
            } catch (...) {
                failure = std::current_exception();
            }
            // One id that fails keeps the whole lease. The next try builds the list of ids again.
            if (failure) {
                closed = false;
                break;
            }
        }
    }
    // If end() has put another lease in place meanwhile, that one must stay and gets its own
    // flush.
    if (closed && m_pending == lease) {
        m_pending.reset();
        try {
            co_await forgetLease(lease);
        } catch (...) {
        }
    }
    scheduleRetry();
}

// Plans the next flush, or resets the counters when nothing is pending or the link is down. Coming
// online flushes in any case, so no timer is needed while offline.
void CallController::scheduleRetry()
{
    m_leaseRetryTimer.reset();
    if (m_disposed || !m_pending || !online()) {
        m_leaseRetryCount = 0;
        m_leaseLastRetried.reset();
        return;
    }
    // Counts on only for the same lease; a different one starts again with the short delay.
    m_leaseRetryCount = m_leaseLastRetried == m_pending ? m_leaseRetryCount + 1 : 0;
    m_leaseLastRetried = m_pending;
    // The delay doubles from 3 s: 3, 6, 12, 24, 48 and then 60, because the sixth step would give
    // 96. The shift is capped at 5, so it cannot overflow however often it is retried.
    const int seconds = std::min(3 * (1 << std::min(m_leaseRetryCount, 5)), 60);
    std::weak_ptr<CallController> weak = weak_from_this();
    m_leaseRetryTimer = m_clock.singleShot(std::chrono::seconds(seconds), [weak] {
        if (auto self = weak.lock())
            (void)self->flushPending();
    });
}

// ---- devices and sharing ----------------------------------------------------------------------

QCoro::Task<> CallController::toggleMic()
{
    auto self = shared_from_this();
    // The new value is published before it is applied, so the button reacts at once. Local media
    // and a conference are both served if present.
    const bool on = !m_state.value().mic;
    publish(CallState::Changes{.mic = on});
    if (const auto &local = m_state.value().local)
        local->setMic(on);
    if (const std::shared_ptr<LiveKitConference> conference = m_state.value().conference)
        co_await conference->setMic(on);
}

QCoro::Task<> CallController::toggleSpeaker()
{
    auto self = shared_from_this();
    const bool on = !m_state.value().speaker;
    publish(CallState::Changes{.speaker = on});
    co_await m_media->setSpeaker(on);
}

QCoro::Task<> CallController::toggleCamera()
{
    const CallState &state = m_state.value();
    const bool on = !state.camera;
    // Without a video track there is nothing to switch on. The camera stays off and the flag tells
    // why.
    if (on && state.local && !state.local->hasVideo()) {
        publish(CallState::Changes{.cameraUnavailable = true});
        co_return;
    }
    // Shown as on before the conference has answered; the result below confirms it or takes it
    // back.
    publish(CallState::Changes{.camera = on});
    if (const auto &local = m_state.value().local)
        local->setCamera(on);
    const std::shared_ptr<LiveKitConference> conference = m_state.value().conference;
    if (!conference)
        co_return;
    auto self = shared_from_this();
    const bool worked = co_await conference->setCamera(on);
    // The answer no longer matters if the call has changed, and switching off needs no correction.
    if (m_state.value().conference != conference || !on)
        co_return;
    if (worked)
        publish(CallState::Changes{.cameraUnavailable = false});
    else
        publish(CallState::Changes{.camera = false, .cameraUnavailable = true});
}

QCoro::Task<> CallController::switchCamera()
{
    auto self = shared_from_this();
    if (const std::shared_ptr<LocalMedia> local = m_state.value().local)
        co_await local->switchCamera();
    if (const std::shared_ptr<LiveKitConference> conference = m_state.value().conference)
        co_await conference->switchCamera();
}

// ---- screen sharing -----------------------------------------------------------------------------

namespace {


std::shared_ptr<MediaTrack> firstVideoTrack(const std::shared_ptr<MediaStream> &stream)
{
    if (!stream)
        return nullptr;
    for (const std::shared_ptr<MediaTrack> &track : stream->tracks())
        if (track && track->kind() == QLatin1String("video"))
            return track;
    return nullptr;
}

// Disposes a stream that may be null. Errors are swallowed so that they cannot stop the cleanup or
// hide the failure that led to it.
void disposeQuietly(const std::shared_ptr<MediaStream> &stream)
{
    if (!stream)
        return;
    try {
        stream->dispose();
    } catch (...) {
    }
}

} // namespace

// The encoding for our share: the viewer's wish comes before our own setting. "paused" keeps the
// chosen quality but switches it inactive, "saver" forces the saving quality, and "auto" uses
// ours.
ShareEncoding CallController::shareEncoding() const
{
    if (m_watchReceived == QLatin1String("paused"))
        return ShareEncoding::of(m_shareQuality, false);
    if (m_watchReceived == QLatin1String("saver"))
        return ShareEncoding::of(ShareQuality::Saver);
    return ShareEncoding::of(m_shareQuality);
}

// What to ask of the other side's share. A view that is not visible asks for a pause, whatever
// quality is chosen.
QString CallController::watchRequest() const
{
    if (!m_watching)
        return QStringLiteral("paused");
    return watchQualityName(m_watchQuality);
}

// Tells the sharing side how we watch. A wish already delivered is not repeated unless asked for,
// as markConnected does after a reconnect.
QCoro::Task<> CallController::sendWatchRequest(bool again)
{
    auto self = shared_from_this();
    const std::optional<CallInfo> &shown = m_state.value().call;
    if (!shown || shown->group || shown->id == 0 || !m_remoteSharing || !online())
        co_return;
    const QString wanted = watchRequest();
    if (wanted == m_watchSent && !again)
        co_return;
    const std::int64_t generation = m_generation;
    Json payload = Json::object();
    payload["call_id"] = shown->id;
    payload["signal"] = Json{{"watch", wanted.toStdString()}};
    try {
        co_await request(QStringLiteral("voip_signal"), std::move(payload));
        // Noted only after the request succeeded and for the same call, so a failed wish still
        // counts as unsent and goes out at the next occasion.
        if (generation == m_generation)
            m_watchSent = wanted;
    } catch (...) {
    }
}

// Announces that our share starts or stops. Errors of the link are ignored, because markConnected
// announces a running share again.
QCoro::Task<> CallController::sendScreenSignal(bool on)
{
    auto self = shared_from_this();
    const std::optional<CallInfo> &shown = m_state.value().call;
    if (!shown || shown->id == 0 || !online())
        co_return;
    Json payload = Json::object();
    payload["call_id"] = shown->id;
    payload["signal"] = Json{{"screen", on}};
    try {
        co_await request(QStringLiteral("voip_signal"), std::move(payload));
    } catch (const RealtimeException &) {
    }
}

// The peer's announcement and its video stream arrive separately and in either order. The screen
// is shown once both are there and removed as soon as one is missing.
void CallController::updateRemoteScreen()
{
    if (m_remoteSharing && m_remoteScreenStream) {
        if (m_state.value().remoteScreen != m_remoteScreenStream)
            publish(CallState::Changes{.remoteScreen = m_remoteScreenStream});
        (void)sendWatchRequest();
    } else if (m_state.value().remoteScreen) {
        publish(CallState::Changes{.clearRemoteScreen = true});
    }
    (void)updateCameraSending();
}

// Stops sending the camera picture while either side shares its screen and resumes it afterwards.
// The camera state shown to the user does not change. One-to-one calls only.
QCoro::Task<> CallController::updateCameraSending()
{
    auto self = shared_from_this();
    const std::shared_ptr<CallPeer> peer = m_peer;
    const std::optional<CallInfo> &shown = m_state.value().call;
    if (!peer || !shown || shown->group)
        co_return;
    const bool on = !m_state.value().sharing && !m_remoteSharing;
    try {
        co_await peer->setCameraSending(on);
    } catch (...) {
        log(QStringLiteral("Camera sending: ") + callErrorText(std::current_exception()));
    }
}

QCoro::Task<> CallController::startScreenShare(QString sourceId)
{
    auto self = shared_from_this();
    if (m_shareStarting || m_disposed)
        co_return;
    // Choosing and opening a source takes time. The flag keeps a second start out and is cleared
    // below on failure too.
    m_shareStarting = true;
    std::exception_ptr failure;
    try {
        if (m_state.value().call && m_state.value().call->group)
            co_await startGroupShare(sourceId);
        else
            co_await startOneToOneShare(sourceId);
    } catch (...) {
        failure = std::current_exception();
    }
    m_shareStarting = false;
    if (failure)
        std::rethrow_exception(failure);
}

// Captures the screen, gives the track to the peer, and only then marks the share as running and
// tells the other side. Only one side can share at a time.
QCoro::Task<> CallController::startOneToOneShare(QString sourceId)
{
    auto self = shared_from_this();
    const std::shared_ptr<CallPeer> peer = m_peer;
    if (!peer || m_state.value().sharing)
        co_return;
    if (m_state.value().remoteScreen)
        throw CallUnavailable(QStringLiteral("shareBusy"));
    const std::int64_t generation = m_generation;
    const int rate = shareCaptureFrameRate(m_shareQuality);
    std::shared_ptr<MediaStream> stream;
    try {
        stream = co_await m_media->captureScreen(rate, sourceId);
    } catch (...) {
        // If the call is over, the failure interests no one and is not reported.
        if (generation != m_generation)
            co_return;
        throw CallUnavailable(QStringLiteral("shareFailed"));
    }
    bool placed = false;
    // The call and the peer must still be those for which the capture was opened; recovery may
    // have replaced the peer.
    if (const std::shared_ptr<MediaTrack> track = firstVideoTrack(stream);
        track && generation == m_generation && peer == m_peer) {
        try {
            placed = co_await peer->setScreenTrack(track);
        } catch (...) {
            placed = false;
        }
    }
    // Until it is placed, this method owns the capture and has to dispose it, or the screen would
    // go on being captured. An error is raised only if the call still runs.
    if (!placed || generation != m_generation || peer != m_peer) {
        disposeQuietly(stream);
        if (generation == m_generation)
            throw CallUnavailable(QStringLiteral("shareFailed"));
        co_return;
    }
    // The controller owns the capture from here, and teardown or stopScreenShare disposes it.
    // Source and rate are kept for retuneShare.
    m_localShare = stream;
    m_shareSource = sourceId;
    m_shareRate = rate;
    m_watchReceived = QStringLiteral("auto");
    publish(CallState::Changes{.sharing = true});
    try {
        // A quality that cannot be set is only logged, as the share itself is already running.
        peer->applyShareEncoding(shareEncoding());
    } catch (...) {
        log(QStringLiteral("Sharing quality: ") + callErrorText(std::current_exception()));
    }
    co_await updateCameraSending();
    if (generation == m_generation)
        co_await sendScreenSignal(true);
}

QCoro::Task<> CallController::startGroupShare(QString sourceId)
{
    auto self = shared_from_this();
    const std::shared_ptr<LiveKitConference> conference = m_state.value().conference;
    if (!conference || m_state.value().sharing)
        co_return;
    if (m_state.value().screenPeer())
        throw CallUnavailable(QStringLiteral("shareBusy"));
    try {
        co_await conference->startShare(m_shareQuality, sourceId);
    } catch (...) {
        throw CallUnavailable(QStringLiteral("shareFailed"));
    }
    // If the call changed while the share was starting, the share is stopped on the conference
    // that started it.
    if (m_state.value().conference == conference)
        publish(CallState::Changes{.sharing = true});
    else
        co_await conference->stopScreenShare();
}

// Stops our share. Group calls leave the work to the conference; for others the peer, the camera,
// the capture and the other side are handled in turn.
QCoro::Task<> CallController::stopScreenShare()
{
    auto self = shared_from_this();
    if (m_disposed)
        co_return;
    const CallState &state = m_state.value();
    if (state.call && state.call->group) {
        if (!state.sharing)
            co_return;
        const std::shared_ptr<LiveKitConference> conference = state.conference;
        publish(CallState::Changes{.sharing = false});
        if (conference)
            co_await conference->stopScreenShare();
        co_return;
    }
    // Either sign of a share is enough to go on, so one that is only half set up is cleared as
    // well.
    if (!state.sharing && !m_localShare)
        co_return;
    std::shared_ptr<MediaStream> old = std::exchange(m_localShare, nullptr);
    m_shareSource.reset();
    publish(CallState::Changes{.sharing = false});
    if (const std::shared_ptr<CallPeer> peer = m_peer) {
        // The track is taken out only if the encoding could be cleared first.
        bool paused = true;
        try {
            peer->applyShareEncoding(std::nullopt);
        } catch (...) {
            paused = false;
        }
        if (paused) {
            try {
                co_await peer->setScreenTrack(nullptr);
            } catch (...) {
            }
        }
    }
    co_await updateCameraSending();
    // Disposed after the peer has been asked to let go of the track, so that it is not sending
    // from a closed capture.
    disposeQuietly(old);
    co_await sendScreenSignal(false);
}

void CallController::setWatching(bool visible)
{
    if (m_disposed || m_watching == visible)
        return;
    // Changed before the request, because watchRequest reads it.
    m_watching = visible;
    (void)sendWatchRequest();
}

// Takes over new quality settings. Only a changed value leads to work, and it takes effect on a
// running call.
void CallController::applyQualities(ShareQuality share, WatchQuality watch)
{
    if (m_disposed)
        return;
    if (share != m_shareQuality) {
        m_shareQuality = share;
        (void)[](std::shared_ptr<CallController> self) -> QCoro::Task<> {
            // The lambda has no captures and gets the controller as a parameter, which lives in
            // the coroutine frame until the retuning is done.
            try {
                co_await self->retuneShare();
            } catch (...) {
                self->log(QStringLiteral("Sharing quality: ") + callErrorText(std::current_exception()));
            }
        }(shared_from_this());
    }
    if (watch != m_watchQuality) {
        m_watchQuality = watch;
        if (const std::shared_ptr<LiveKitConference> conference = m_state.value().conference)
            conference->setWatchQuality(watch);
        (void)sendWatchRequest();
    }
}

// Applies the chosen quality to a running share. The encoding is always set again at the end if
// the share still runs; the capture is restarted only when needed.
QCoro::Task<> CallController::retuneShare()
{
    auto self = shared_from_this();
    const CallState &state = m_state.value();
    if (state.call && state.call->group) {
        if (const std::shared_ptr<LiveKitConference> conference = state.conference)
            co_await conference->setShareQuality(m_shareQuality);
        co_return;
    }
    const std::shared_ptr<CallPeer> peer = m_peer;
    if (!peer || !m_localShare || !state.sharing)
        co_return;
    const int rate = shareCaptureFrameRate(m_shareQuality);
    // Only a higher rate needs a new capture. With a capture at 15, a wish for 30 opens a new one;
    // going back to 15 keeps it and leaves the reduction to the encoding.
    if (rate > m_shareRate) {
        const std::int64_t generation = m_generation;
        const std::shared_ptr<MediaStream> current = m_localShare;
        std::shared_ptr<MediaStream> fresh;
        try {
            fresh = co_await m_media->captureScreen(rate, m_shareSource);
            const std::shared_ptr<MediaTrack> track = firstVideoTrack(fresh);
            bool placed = false;
            // The share may have been stopped or replaced while the new capture was opening. The
            // old one stays in use until the new track is in place, so the picture is not
            // interrupted.
            if (track && generation == m_generation && current == m_localShare)
                placed = co_await peer->setScreenTrack(track);
            if (placed) {
                // Ownership passes to the member and leaves fresh empty, so the disposal below
                // only hits a capture that was not used.
                m_localShare = std::exchange(fresh, nullptr);
                m_shareRate = rate;
                disposeQuietly(current);
            }
        } catch (...) {
            log(QStringLiteral("Screen capture restart: ") + callErrorText(std::current_exception()));
        }
        disposeQuietly(fresh);
    }
    // Checked once more after the suspensions: a stopped share or a replaced peer must not get an
    // encoding.
    if (peer == m_peer && m_state.value().sharing)
        peer->applyShareEncoding(shareEncoding());
}

} // namespace velmora
