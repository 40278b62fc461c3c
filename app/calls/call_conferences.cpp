// Group calls: the service's list of running group calls, group invitations, joining a call
// on the media server, touching it on the service and leaving it.
#include "calls/call_controller.h"

#include "calls/livekit_conference.h"
#include "core/api/call_unavailable.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "realtime/realtime_exception.h"

namespace velmora {

using namespace std::chrono_literals;

namespace {

// How long a group invitation rings before startGroupRingTimer closes it and reports it as missed.
constexpr auto kGroupRing = 60s;
// Time between two touches of a joined group call. Five of them fit into the failure limit below,
// so single failed touches do not end the call.
constexpr auto kConferenceTouch = 20s;
// A touch failing for other reasons than the link ends the call this long after the last success.
constexpr qint64 kTouchFailureLimitMs = 100'000;

// Tells whether a touch was refused for good. For these codes touchConference tears the call down
// at once, without a leave request; other failures are weighed by how long they have lasted.
bool refusesTouch(const QString &code)
{
    return code == QLatin1String("40100") || code == QLatin1String("403") || code == QLatin1String("40300") ||
           code == QLatin1String("409");
}

// The room id of a listed call: absent counts as 0, anything but an integer (or its digits) as none.
std::optional<std::int64_t> listedRoomOf(const Json &entry)
{
    const Json &room = jsonField(entry, "room_id");
    if (room.is_null())
        return 0;
    if (room.is_number_integer())
        return room.get<std::int64_t>();
    // A room id sent as text is accepted when the whole text is a number: "17" gives 17, while
    // "17a" fails the conversion and falls through to no room.
    if (room.is_string()) {
        bool ok = false;
        const std::int64_t id = jsonText(room).toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

} // namespace

// Replaces the known group calls with the service's list. A failed request keeps the old list and
// the old enabled flag. The map is keyed by room, so of two entries for one room the later one
// stays.
QCoro::Task<> CallController::refreshConferences()
{
    auto self = shared_from_this();
    if (!m_repository)
        co_return;
    Repository::ConferenceList answer;
    try {
        answer = co_await m_repository->listConferences();
    } catch (...) {
        co_return;
    }
    if (m_disposed)
        co_return;
    m_conferencesEnabled = answer.enabled;
    QMap<std::int64_t, CallInfo> listed;
    for (const Json &entry : answer.list) {
        // One entry without a readable room id discards the whole list and the previous one stays
        // in m_conferences. The enabled flag has been taken over by then.
        const std::optional<std::int64_t> room = listedRoomOf(entry);
        if (!room)
            co_return;
        listed.insert(*room, CallInfo::fromJson(entry, true));
    }
    m_conferences.setValue(listed);
    const CallState &state = m_state.value();
    // An invitation still ringing here is closed when its room is no longer listed or lists a call
    // with another id. This ends quietly, with no event.
    if (state.phase == CallPhase::incoming && state.call && state.call->group) {
        const auto running = listed.constFind(state.call->roomId);
        if (running == listed.constEnd() || running->id != state.call->id)
            co_await teardown();
    }
}

// Applies one pushed group call frame, called from dispatch. An ended call leaves the list, and
// each other frame type inserts or replaces its room's entry. Invitations may then ring, and the
// members shown are refreshed if the frame is about the shown call.
QCoro::Task<> CallController::onConferenceFrame(QString type, Json frame)
{
    auto self = shared_from_this();
    const Json &callJson = jsonField(frame, "call");
    if (!callJson.is_object())
        co_return;
    const CallInfo call = CallInfo::fromJson(callJson, true);
    QMap<std::int64_t, CallInfo> listed = m_conferences.value();
    if (type == QLatin1String("conference_ended")) {
        listed.remove(call.roomId);
        m_conferences.setValue(listed);
        // Copied, because teardown publishes an empty state while this coroutine is suspended.
        const std::optional<CallInfo> shown = m_state.value().call;
        if (shown && shown->group && shown->id == call.id) {
            co_await teardown();
            emitEvent(call, QStringLiteral("conferenceEnded"));
        }
        co_return;
    }
    listed.insert(call.roomId, call);
    m_conferences.setValue(listed);
    const QList<ConferenceMember> members = readConferenceMembers(jsonField(frame, "participants"));
    // Rings only when nothing else is going on and someone else started the call. busy() also
    // covers a lease still waiting to be closed, so such an invitation is listed but does not
    // ring.
    if (type == QLatin1String("conference_invite") && !busy() && call.callerId != m_me.id) {
        CallState fresh;
        fresh.phase = CallPhase::incoming;
        fresh.call = call;
        fresh.mic = true;
        fresh.camera = call.isVideo();
        fresh.speaker = true;
        fresh.members = members;
        publish(std::move(fresh));
        startGroupRingTimer(call);
    }
    const std::optional<CallInfo> shown = m_state.value().call;
    if (shown && shown->group && shown->id == call.id)
        publish(CallState::Changes{.members = members});
}

// Starts the ring limit of a group invitation. The timer acts only if the generation, the phase
// and the call id are still those of this invitation, so accepting it or moving to another call
// makes a late firing harmless.
void CallController::startGroupRingTimer(CallInfo invitation)
{
    m_ringTimer.reset();
    const std::int64_t generation = m_generation;
    std::weak_ptr<CallController> weak = weak_from_this();
    m_ringTimer = m_clock.singleShot(kGroupRing, [weak, generation, invitation] {
        // The coroutine started below takes its owner and call as parameters, not captures:
        // parameters are copied into the coroutine frame, while captures would die with the
        // temporary lambda at the first suspension.
        auto self = weak.lock();
        if (!self || self->m_generation != generation || self->m_state.value().phase != CallPhase::incoming ||
            !self->m_state.value().call || self->m_state.value().call->id != invitation.id)
            return;
        (void)[](std::shared_ptr<CallController> owner, CallInfo call) -> QCoro::Task<> {
            co_await owner->teardown();
            owner->emitEvent(call, QStringLiteral("missed"));
        }(self, invitation);
    });
}

// Joins or starts the group call of a room: records a lease, asks the service to join, then
// connects to the media server with the address and token from the answer. The generation is
// compared after suspensions because the user may leave at such a point. place and
// acceptInvitation run it inside whilePlacing, which flushes a lease left behind.
QCoro::Task<> CallController::joinConference(std::int64_t roomId, QString mode, std::optional<CallInfo> existing)
{
    auto self = shared_from_this();
    const std::int64_t generation = m_generation;
    // The flag may simply be out of date, so the list is fetched once more before the join is
    // refused.
    if (!m_conferencesEnabled) {
        co_await refreshConferences();
        if (m_disposed || generation != m_generation)
            co_return;
        if (!m_conferencesEnabled)
            throw CallUnavailable(QStringLiteral("conferenceDisabled"));
    }
    // The call to join is the invitation if there is one, else the call known to run in this room.
    // With neither, the request carries no call id and a placeholder is shown.
    std::optional<CallInfo> target = existing;
    if (!target) {
        const auto running = m_conferences.value().constFind(roomId);
        if (running != m_conferences.value().constEnd())
            target = *running;
    }
    m_conferenceKey = randomHex(32, m_random);
    // A local copy, since teardown clears m_conferenceKey while the lease and the request still
    // need the same key.
    const QString key = *m_conferenceKey;

    CallInfo shown;
    if (target) {
        shown = *target;
    } else {
        shown.roomId = roomId;
        shown.callerId = m_me.id;
        shown.mode = mode;
        shown.state = QStringLiteral("active");
        shown.group = true;
    }
    CallState fresh;
    fresh.phase = CallPhase::accepting;
    fresh.call = shown;
    fresh.mic = true;
    fresh.camera = shown.isVideo();
    fresh.speaker = true;
    publish(std::move(fresh));

    std::exception_ptr failure;
    try {
        // The lease is written before the request, so a join cut off halfway can still be undone.
        // With id 0, doFlush finds the call by its room in the service's list.
        const std::int64_t knownId = target ? target->id : 0;
        CallLease first(true, knownId, roomId, m_clock.nowMs(), key);
        co_await storeLease(std::move(first));
        co_await m_media->setSpeaker(true);
        if (generation != m_generation)
            co_return;
        Json payload = Json::object();
        payload["room_id"] = roomId;
        payload["mode"] = (target ? target->mode : mode).toStdString();
        payload["resume_key"] = key.toStdString();
        if (target)
            payload["call_id"] = target->id;
        const Json answer = co_await request(QStringLiteral("conference_join"), std::move(payload));
        const Json &answered = jsonField(answer, "call");
        if (!answered.is_object())
            throw RealtimeException(QStringLiteral("500"), QStringLiteral("No call"));
        const CallInfo joined = CallInfo::fromJson(answered, true);
        const CallLease lease(true, joined.id, roomId, m_clock.nowMs(), key);
        if (generation != m_generation) {
            // Left during the request: the flush after the join leaves the call it made.
            m_pending = lease;
            co_await storeLease(lease);
            (void)flushPending();
            co_return;
        }
        co_await storeLease(lease);
        // Left while the journal was writing: the stored lease becomes the pending one, and the
        // flush in whilePlacing sends the leave.
        if (generation != m_generation) {
            m_pending = m_stored;
            co_return;
        }
        publish(CallState::Changes{.phase = CallPhase::connecting,
                                   .call = joined,
                                   .members = readConferenceMembers(jsonField(answer, "participants"))});
        // The join counts as the first successful touch, so the failure limit runs from here.
        m_lastTouchMs = m_clock.nowMs();
        std::weak_ptr<CallController> weak = weak_from_this();
        m_conferenceTouchTimer = m_clock.periodic(kConferenceTouch, [weak] {
            if (auto owner = weak.lock())
                (void)owner->touchConference();
        });

        // From here the service has us in the call. A missing address or token therefore throws,
        // and the handler below calls end(), which leaves the call again.
        const Json &media = jsonField(answer, "media");
        const Json &url = jsonField(media, "url");
        const Json &token = jsonField(media, "token");
        if (!media.is_object() || !url.is_string() || !token.is_string())
            throw CallUnavailable(QStringLiteral("conferenceDisabled"));
        const std::optional<QString> address = mediaServerAddress(jsonText(url));
        if (!address)
            throw CallUnavailable(QStringLiteral("conferenceDisabled"));
        if (!m_roomFactory)
            throw MediaUnavailable(QStringLiteral("busy"));

        // Gives the controller only while the same call is running. Callbacks of a room that
        // outlives its call get null and do nothing.
        auto current = [weak, generation]() -> std::shared_ptr<CallController> {
            auto owner = weak.lock();
            return owner && owner->m_generation == generation ? owner : nullptr;
        };
        auto onPeers = [current](QList<std::shared_ptr<ConferenceView>> peers) {
            if (auto owner = current())
                owner->publish(CallState::Changes{.peers = std::move(peers)});
        };
        auto onState = [current](QString text) {
            auto owner = current();
            if (!owner)
                return;
            if (text == QLatin1String("disconnected"))
                (void)owner->end();
            else if (text == QLatin1String("reconnecting"))
                owner->publish(CallState::Changes{.phase = CallPhase::reconnecting});
            else
                owner->publish(CallState::Changes{.phase = CallPhase::connected});
        };
        const bool video = joined.isVideo();
        std::shared_ptr<LiveKitConference> conference = co_await LiveKitConference::connect(
            m_roomFactory, std::move(onPeers), std::move(onState), jsonText(token), *address, video, m_log);
        // The conference was not yet in the published state when teardown ran, so teardown could
        // not close it; it is closed here.
        if (generation != m_generation) {
            co_await conference->close();
            co_return;
        }
        conference->setWatchQuality(m_watchQuality);
        // A camera that fails does not fail the join: the call goes on without it and the state
        // carries the flag.
        const bool cameraFailed = conference->cameraUnavailable();
        publish(CallState::Changes{.phase = CallPhase::connected,
                                   .camera = video && !cameraFailed,
                                   .startedAt = m_clock.nowMs(),
                                   .conference = conference,
                                   .cameraUnavailable = cameraFailed});
    } catch (...) {
        // Kept for later, because C++ allows no co_await inside a catch handler and ending the
        // call needs one.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // With another generation the call was already torn down, and end() could hit a newer one.
    if (generation == m_generation)
        co_await end();
    try {
        std::rethrow_exception(failure);
    } catch (const MediaUnavailable &e) {
        throw CallUnavailable(QStringLiteral("media:") + e.reason());
    }
}

// Tells the service that this device is still in the group call and takes the current members from
// the answer. Runs from the periodic timer and when the link comes back. It does nothing before
// the call has an id and a key, or while offline.
QCoro::Task<> CallController::touchConference()
{
    auto self = shared_from_this();
    const CallState &state = m_state.value();
    if (!state.call || !state.call->group || state.call->id <= 0 || !m_conferenceKey || !online())
        co_return;
    const std::int64_t generation = m_generation;
    // Copied, since the events below need the call after teardown has emptied the state.
    const CallInfo call = *state.call;
    Json payload = Json::object();
    payload["call_id"] = call.id;
    payload["resume_key"] = m_conferenceKey->toStdString();
    std::optional<QString> refusal;
    try {
        const Json answer = co_await request(QStringLiteral("conference_touch"), std::move(payload));
        if (generation != m_generation)
            co_return;
        m_lastTouchMs = m_clock.nowMs();
        publish(CallState::Changes{.members = readConferenceMembers(jsonField(answer, "participants"))});
        co_return;
    } catch (const RealtimeException &e) {
        refusal = e.code();
    } catch (...) {
        co_return;
    }
    if (generation != m_generation)
        co_return;
    // Three outcomes: a refusal closes the call at once, a connection error leaves it running, and
    // other errors end it only past the limit. With the last success 80 s ago the call goes on; at
    // 101 s end() also sends the leave.
    if (refusesTouch(*refusal)) {
        // Refused: the service no longer has us in the call, so nothing is left to leave.
        co_await teardown();
        emitEvent(call, QStringLiteral("conferenceEnded"));
    } else if (!RealtimeException(*refusal).isConnectionError() &&
               m_clock.nowMs() - m_lastTouchMs > kTouchFailureLimitMs) {
        co_await end();
        emitEvent(call, QStringLiteral("conferenceEnded"));
    }
}

} // namespace velmora
