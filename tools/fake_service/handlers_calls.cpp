/*
 * Runs one-to-one and group calls in memory for the fake service. The constructor binds the
 * realtime requests and two list queries; handlers find their record in calls or conferences,
 * check the requester, change the state and push the new picture to the people concerned. Refusals
 * are thrown as FakeError. A one-to-one call goes from ringing to active to ended, or straight
 * from ringing to ended, and its ring timer is dropped on both steps. A group call stays active
 * from the first join until the last participant leaves or endConference() is called. Rooms and
 * groups must be filled first, since start() and join() refuse non-members.
 */
#include "handlers_calls.h"

#include "core/api/random.h"
#include "core/time/clock.h"
#include "fake_realtime.h"
#include "fake_service.h"

#include <chrono>

namespace velmora::fake {

namespace {

std::int64_t callIdOf(const RealtimeRequest &r)
{
    return jsonInt(jsonField(r.frame, "call_id"));
}

// An unset time becomes an explicit null, so accepted_at and ended_at are present in the JSON of a
// call that is still ringing.
Json nullable(const std::optional<std::int64_t> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

// The constructor is private, so the factory lambda has to be written inside a member function.
FakeCalls &FakeCalls::of(FakeService &service)
{
    return addOnOf<FakeCalls>(service, [&] { return new FakeCalls(service); });
}

// The service is the QObject parent and so owns this object, whose address the handlers below
// capture.
FakeCalls::FakeCalls(FakeService &service)
    : QObject(&service), m_service(service), m_realtime(FakeRealtime::of(service))
{
    m_realtime.on(QStringLiteral("voip_start"), [this](const RealtimeRequest &r) { return start(r); });
    m_realtime.on(QStringLiteral("voip_accept"), [this](const RealtimeRequest &r) { return accept(r); });
    m_realtime.on(QStringLiteral("voip_signal"), [this](const RealtimeRequest &r) { return signal(r); });
    m_realtime.on(QStringLiteral("voip_end"), [this](const RealtimeRequest &r) { return end(r); });
    m_realtime.on(QStringLiteral("voip_resume"), [this](const RealtimeRequest &r) { return resume(r); });
    service.on(
        QStringLiteral("user@qel_voip_user_calls"),
        [this](const FakeRequest &r) {
            const Json &wanted = jsonField(r.query, "call_id");
            Json list = Json::array();
            for (const auto &[id, c] : calls) {
                // Only the caller and the callee see a call here; ended calls stay in the list.
                if (c.caller != r.userId && c.callee != r.userId)
                    continue;
                // A null call_id means the whole list; otherwise at most one call is left, because
                // ids are the map's keys.
                if (!wanted.is_null() && jsonInt(wanted) != id)
                    continue;
                list.push_back(callJson(c));
            }
            return Json{{"list", list}};
        },
        true);
    m_realtime.on(QStringLiteral("conference_join"), [this](const RealtimeRequest &r) { return join(r); });
    m_realtime.on(QStringLiteral("conference_touch"), [this](const RealtimeRequest &r) { return touch(r); });
    m_realtime.on(QStringLiteral("conference_leave"), [this](const RealtimeRequest &r) { return leave(r); });
    service.on(
        QStringLiteral("user@qel_voip_user_conferences"),
        [this](const FakeRequest &r) {
            Json list = Json::array();
            for (const auto &[id, c] : conferences) {
                auto members = groups.find(c.room);
                // Being a member of the group is enough to see its running call, joined or not.
                // The enabled flag is sent beside the list and does not filter it.
                if (c.state == QLatin1String("active") && members != groups.end() &&
                    members->second.contains(r.userId))
                    list.push_back(conferenceJson(c));
            }
            return Json{{"enabled", conferencesEnabled}, {"list", list}};
        },
        true);
}

// Defaulted here and not in the header, where ClockTimer is only declared: the unique_ptrs in
// m_ringTimers need the full type to be destroyed.
FakeCalls::~FakeCalls() = default;

std::int64_t FakeCalls::nowSeconds() const
{
    return m_service.clock().nowSeconds();
}

void FakeCalls::addRoom(std::int64_t room, const QString &a, const QString &b)
{
    rooms[room] = QStringList{a, b};
}

// Links and resume keys are left out on purpose of the protocol: this JSON goes to both sides, and
// a key proves which side is resuming. User ids are kept as text but sent as numbers.
Json FakeCalls::callJson(const Call &c)
{
    return Json{{"id", c.id},
                {"room_id", c.room},
                {"caller_id", jsonInt(toJson(c.caller))},
                {"callee_id", jsonInt(toJson(c.callee))},
                {"mode", c.mode.toStdString()},
                {"state", c.state.toStdString()},
                {"reason", c.reason.isEmpty() ? Json(nullptr) : toJson(c.reason)},
                {"created_at", c.createdAt},
                {"accepted_at", nullable(c.acceptedAt)},
                {"ended_at", nullable(c.endedAt)}};
}

const FakeCalls::Call *FakeCalls::call(std::int64_t id) const
{
    auto it = calls.find(id);
    return it == calls.end() ? nullptr : &it->second;
}

// Builds the frame from the call as it stands, so callers change the state first and push
// afterwards.
void FakeCalls::pushToBoth(const Call &c, const char *type)
{
    const Json frame{{"type", type}, {"call", callJson(c)}};
    m_realtime.pushTo(c.caller, frame);
    if (c.callee != c.caller)
        m_realtime.pushTo(c.callee, frame);
}

bool FakeCalls::endCall(std::int64_t id, const QString &reason)
{
    auto it = calls.find(id);
    // A second end changes nothing and pushes nothing, so the first reason and end time stand.
    if (it == calls.end() || it->second.state == QLatin1String("ended"))
        return false;
    Call &c = it->second;
    c.state = QStringLiteral("ended");
    c.reason = reason;
    c.endedAt = nowSeconds();
    // Without this the timer of a finished call would be kept until it fires.
    m_ringTimers.erase(id);
    pushToBoth(c, "voip_ended");
    return true;
}

// Places a call in a known room and rings the other member. The record is stored before the invite
// goes out, so a reply to the invite can already find it.
Json FakeCalls::start(const RealtimeRequest &r)
{
    const std::int64_t room = jsonInt(jsonField(r.frame, "room_id"));
    auto members = rooms.find(room);
    if (members == rooms.end() || !members->second.contains(r.userId))
        throw FakeError(QStringLiteral("403"), QStringLiteral("Not a member of this room"));
    QString callee;
    // The callee is whichever member is not the requester: in a room of 7 and 8, a start by 8
    // rings 7.
    for (const QString &member : members->second)
        if (member != r.userId)
            callee = member;
    Call c;
    c.id = m_nextId++;
    c.room = room;
    c.caller = r.userId;
    c.callee = callee;
    // Whatever is not exactly "video" becomes an audio call, a missing mode included.
    c.mode = jsonText(jsonField(r.frame, "mode")) == QLatin1String("video") ? QStringLiteral("video")
                                                                            : QStringLiteral("audio");
    c.state = QStringLiteral("ringing");
    c.createdAt = nowSeconds();
    c.callerLink = r.link;
    c.callerKey = jsonText(jsonField(r.frame, "resume_key"));
    // Stores a copy. The local c stays a snapshot in the ringing state, and the invite and the
    // answer below are both made from it.
    calls[c.id] = c;
    const std::int64_t id = c.id;
    // The timer keeps the id and looks the call up again when it fires, ending it only if nobody
    // has accepted. A call placed at 1000 and left alone times out at 1045.
    m_ringTimers[id] = m_service.clock().singleShot(std::chrono::seconds(kRingSeconds), [this, id] {
        if (const Call *ringing = call(id); ringing && ringing->state == QLatin1String("ringing"))
            endCall(id, QStringLiteral("timeout"));
    });
    m_realtime.pushTo(callee, Json{{"type", "voip_invite"}, {"call", callJson(c)}});
    // The answer is fixed before the forced acceptance below, so the caller is told "ringing"
    // although voip_accepted has already been pushed.
    const Json answer{{"call", callJson(c)}, {"ice_servers", iceServers}};
    if (acceptBeforeStartAnswer) {
        // Works on the stored record, not on the snapshot. No callee link or key is recorded on
        // this path, so signals from the caller have no link to go to.
        Call &accepted = calls[id];
        accepted.state = QStringLiteral("active");
        accepted.acceptedAt = nowSeconds();
        m_ringTimers.erase(id);
        pushToBoth(accepted, "voip_accepted");
    }
    return answer;
}

// Only a ringing call can be accepted. When a second device of the callee accepts too, it gets
// 409, and the link and key of the first device stay bound.
Json FakeCalls::accept(const RealtimeRequest &r)
{
    auto it = calls.find(callIdOf(r));
    if (it == calls.end())
        throw FakeError(QStringLiteral("404"), QStringLiteral("No such call"));
    Call &c = it->second;
    if (c.callee != r.userId)
        throw FakeError(QStringLiteral("403"), QStringLiteral("Not the callee"));
    if (c.state != QLatin1String("ringing"))
        throw FakeError(QStringLiteral("409"), QStringLiteral("Call is not ringing"));
    c.state = QStringLiteral("active");
    c.acceptedAt = nowSeconds();
    // From here on signal() delivers to this link, and resume() expects this key from the callee.
    c.calleeLink = r.link;
    c.calleeKey = jsonText(jsonField(r.frame, "resume_key"));
    m_ringTimers.erase(c.id);
    pushToBoth(c, "voip_accepted");
    return Json{{"call", callJson(c)}, {"ice_servers", iceServers}};
}

// Ringing and active calls both count as open. Membership is tested before the state, so an
// outsider gets 403 even for an ended call. The reference points into calls, from which nothing
// here erases entries.
const FakeCalls::Call &FakeCalls::openCallOf(const RealtimeRequest &r) const
{
    auto it = calls.find(callIdOf(r));
    if (it == calls.end())
        throw FakeError(QStringLiteral("404"), QStringLiteral("No such call"));
    const Call &c = it->second;
    if (c.caller != r.userId && c.callee != r.userId)
        throw FakeError(QStringLiteral("403"), QStringLiteral("Not in this call"));
    if (c.state == QLatin1String("ended"))
        throw FakeError(QStringLiteral("409"), QStringLiteral("Call has ended"));
    return c;
}

// Passes the payload on unread; beyond being an object, its content is not checked.
Json FakeCalls::signal(const RealtimeRequest &r)
{
    const Call &c = openCallOf(r);
    const Json &payload = jsonField(r.frame, "signal");
    if (!payload.is_object())
        throw FakeError(QStringLiteral("422"), QStringLiteral("Signal must be an object"));
    // To the other side's bound link only: the device that placed or answered the call.
    const int target = r.userId == c.caller && r.link == c.callerLink   ? c.calleeLink
                       : r.userId == c.callee && r.link == c.calleeLink ? c.callerLink
                                                                        : 0;
    // With target 0 the signal is dropped and still answered with an empty object. This happens
    // while the callee has not answered, as calleeLink is 0, and when the sender uses a link other
    // than the bound one.
    if (target != 0)
        m_realtime.pushToLink(target, Json{{"type", "voip_signal"}, {"call_id", c.id}, {"signal", payload}});
    return Json::object();
}

// Moves one side of an open call to the link the request came on, for a device that has
// reconnected. The call's state does not change; only that side's link does.
Json FakeCalls::resume(const RealtimeRequest &r)
{
    const Call &open = openCallOf(r);
    // openCallOf() returns a const reference, so the entry is fetched again for writing; it is
    // known to exist.
    Call &c = calls[open.id];
    const bool caller = r.userId == c.caller;
    const QString key = jsonText(jsonField(r.frame, "resume_key"));
    // The empty key is refused first because calleeKey is empty until the callee accepts, and two
    // empty keys would match.
    if (key.isEmpty() || key != (caller ? c.callerKey : c.calleeKey))
        throw FakeError(QStringLiteral("40100"), QStringLiteral("Wrong resume key"));
    (caller ? c.callerLink : c.calleeLink) = r.link;
    // Read after the rebinding above. The other side is told on its bound link only, and not at
    // all if it has none yet.
    const int other = caller ? c.calleeLink : c.callerLink;
    if (other != 0)
        m_realtime.pushToLink(other, Json{{"type", "voip_resumed"}, {"call", callJson(c)}});
    return Json{{"call", callJson(c)}, {"ice_servers", resumeIceServers}};
}

Json FakeCalls::end(const RealtimeRequest &r)
{
    // Taken before the call is looked up, so a queued refusal is used up even by a request for an
    // unknown call.
    if (!refuseEnd.isEmpty())
        throw FakeError(refuseEnd.takeFirst(), QStringLiteral("Refused"));
    const Call &c = openCallOf(r);
    QString reason = jsonText(jsonField(r.frame, "reason"));
    // A reason sent by the client is kept as it is. Otherwise it follows from state and side:
    // ringing gives "cancelled" for the caller and "rejected" for the callee, active gives
    // "hangup".
    if (reason.isEmpty()) {
        if (c.state == QLatin1String("ringing"))
            reason = r.userId == c.caller ? QStringLiteral("cancelled") : QStringLiteral("rejected");
        else
            reason = QStringLiteral("hangup");
    }
    // Pushes voip_ended to both sides, the requester included, before the empty answer is
    // returned.
    endCall(c.id, reason);
    return Json::object();
}

// ---- group calls ----------------------------------------------------------------------------

void FakeCalls::addGroup(std::int64_t room, const QStringList &members)
{
    groups[room] = members;
}

// The group flag tells this JSON from that of a one-to-one call. Participants are not part of it;
// frames and answers carry them in a separate key.
Json FakeCalls::conferenceJson(const Conference &c)
{
    return Json{{"id", c.id},
                {"room_id", c.room},
                {"caller_id", jsonInt(toJson(c.caller))},
                {"mode", c.mode.toStdString()},
                {"state", c.state.toStdString()},
                {"reason", nullptr},
                {"created_at", c.createdAt},
                {"group", true}};
}

// Each user appears as a number in id and as text in identity; user 7 is named "用户7". The order is
// that of joining.
Json FakeCalls::participantsJson(const Conference &c) const
{
    Json list = Json::array();
    for (const QString &user : c.participants)
        list.push_back(Json{{"id", jsonInt(toJson(user))},
                            {"identity", toJson(user)},
                            {"name", toJson(QStringLiteral("用户") + user)}});
    return list;
}

// Sends to the whole group, not just the participants, so members who have not joined can follow
// the call. A room without a group is skipped silently.
void FakeCalls::pushToGroup(const Conference &c, const char *type, const QString &except)
{
    auto members = groups.find(c.room);
    if (members == groups.end())
        return;
    const Json frame{{"type", type}, {"call", conferenceJson(c)}, {"participants", participantsJson(c)}};
    for (const QString &member : members->second)
        if (member != except)
            m_realtime.pushTo(member, frame);
}

// A token counts only while its call is active and its holder is still in it. Both tests matter,
// because endConference() leaves the tokens in the record.
std::optional<std::pair<std::int64_t, QString>> FakeCalls::mediaTokenOwner(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    for (const auto &[id, c] : conferences)
        for (auto it = c.tokens.cbegin(); it != c.tokens.cend(); ++it)
            if (it.value() == token && c.state == QLatin1String("active") && c.participants.contains(it.key()))
                return std::make_pair(id, it.key());
    return std::nullopt;
}

bool FakeCalls::endConference(std::int64_t id)
{
    auto it = conferences.find(id);
    if (it == conferences.end() || it->second.state != QLatin1String("active"))
        return false;
    it->second.state = QStringLiteral("ended");
    // Cleared before the push, so the conference_ended frame carries an empty participant list.
    it->second.participants.clear();
    pushToGroup(it->second, "conference_ended");
    return true;
}

// Joins the call named by call_id, or else the room's running call, or else starts one. Naming a
// call never starts a new one: an unknown id gives 404 and an ended call 409.
Json FakeCalls::join(const RealtimeRequest &r)
{
    const std::int64_t room = jsonInt(jsonField(r.frame, "room_id"));
    auto members = groups.find(room);
    if (members == groups.end() || !members->second.contains(r.userId))
        throw FakeError(QStringLiteral("403"), QStringLiteral("Not a member of this group"));
    if (!conferencesEnabled)
        throw FakeError(QStringLiteral("40300"), QStringLiteral("Group calls are off"));
    Conference *c = nullptr;
    if (const Json &wanted = jsonField(r.frame, "call_id"); !wanted.is_null()) {
        auto it = conferences.find(jsonInt(wanted));
        if (it == conferences.end() || it->second.room != room)
            throw FakeError(QStringLiteral("404"), QStringLiteral("No such call"));
        if (it->second.state != QLatin1String("active"))
            throw FakeError(QStringLiteral("409"), QStringLiteral("Call has ended"));
        c = &it->second;
    }
    bool started = false;
    if (!c) {
        // Reusing the running call keeps join() from opening a second active call in the same
        // room.
        for (auto &[id, running] : conferences)
            if (running.room == room && running.state == QLatin1String("active"))
                c = &running;
    }
    if (!c) {
        Conference fresh;
        fresh.id = m_nextConference++;
        fresh.room = room;
        fresh.caller = r.userId;
        fresh.mode = jsonText(jsonField(r.frame, "mode")) == QLatin1String("video") ? QStringLiteral("video")
                                                                                   : QStringLiteral("audio");
        fresh.state = QStringLiteral("active");
        fresh.createdAt = nowSeconds();
        // Points at the stored entry and not at the local, so the writes below reach the record.
        c = &(conferences[fresh.id] = fresh);
        started = true;
    }
    // A repeated join keeps the user's place in the list and adds no duplicate.
    if (!c->participants.contains(r.userId))
        c->participants << r.userId;
    // A new join replaces key and token, so a device that joined earlier as the same user can no
    // longer touch or leave with its old key.
    c->keys[r.userId] = jsonText(jsonField(r.frame, "resume_key"));
    c->tokens[r.userId] = randomHex(24);
    // The joiner is left out of the push because the answer below already brings the same state.
    if (started)
        pushToGroup(*c, "conference_invite", r.userId);
    else
        pushToGroup(*c, "conference_update", r.userId);
    Json answer = Json::object();
    if (!joinWithoutCall)
        answer["call"] = conferenceJson(*c);
    answer["participants"] = participantsJson(*c);
    if (!joinWithoutMedia)
        answer["media"] = Json{{"url", mediaUrl.toStdString()}, {"token", c->tokens[r.userId].toStdString()}};
    return answer;
}

// The state is tested before the participants because ending a call empties the list; a former
// participant then gets 409 for an ended call, not 403.
FakeCalls::Conference &FakeCalls::joinedConferenceOf(const RealtimeRequest &r)
{
    auto it = conferences.find(callIdOf(r));
    if (it == conferences.end())
        throw FakeError(QStringLiteral("404"), QStringLiteral("No such call"));
    Conference &c = it->second;
    if (c.state != QLatin1String("active"))
        throw FakeError(QStringLiteral("409"), QStringLiteral("Call has ended"));
    if (!c.participants.contains(r.userId))
        throw FakeError(QStringLiteral("403"), QStringLiteral("Not in this call"));
    const QString key = jsonText(jsonField(r.frame, "resume_key"));
    if (key.isEmpty() || key != c.keys.value(r.userId))
        throw FakeError(QStringLiteral("40100"), QStringLiteral("Wrong resume key"));
    return c;
}

// Reports who is in the call and changes nothing. Unlike the queue in refuseEnd, refuseTouch stays
// in force until it is cleared.
Json FakeCalls::touch(const RealtimeRequest &r)
{
    if (!refuseTouch.isEmpty())
        throw FakeError(refuseTouch, QStringLiteral("Refused"));
    const Conference &c = joinedConferenceOf(r);
    return Json{{"participants", participantsJson(c)}};
}

// Removes the user and their token. The last one out ends the call; otherwise the whole group, the
// leaver included, gets the shorter list.
Json FakeCalls::leave(const RealtimeRequest &r)
{
    Conference &c = joinedConferenceOf(r);
    c.participants.removeAll(r.userId);
    c.tokens.remove(r.userId);
    if (c.participants.isEmpty())
        endConference(c.id);
    else
        pushToGroup(c, "conference_update");
    return Json::object();
}

// Creating the add-on is all that is needed, since its constructor binds the handlers.
void registerCallHandlers(FakeService &service)
{
    FakeCalls::of(service);
}

} // namespace velmora::fake
