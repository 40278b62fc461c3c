/*
 * Answers the account, device, message, schedule, report and group operations of the fake service
 * and builds the directory snapshots its clients receive. One State per service holds the groups
 * and records that the handlers change. A group change looks up the caller, checks the role, edits
 * the model and then calls republish(), which rewrites the owner's snapshot and those of the other
 * members who signed in. FakePeople keeps the friends and sends snapshots out, and FakeSync
 * carries the message history. Publish a snapshot before expecting republish() to do anything,
 * since it returns at once without one.
 */
#include "handlers_repository.h"

#include "fake_people.h"
#include "fake_send.h"
#include "fake_service.h"
#include "fake_sync.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::fake {

namespace {

// Built by position in several places as id, role, nickname, silenced, name, avatar, so a new or
// moved field means changing each of those brace lists.
struct Member {
    qint64 userId = 0;
    QString role; // "owner", "admin" or "member"
    QString nickname;
    bool silenced = false;
    QString name; // as the directory shows it; the account's name when empty
    QString avatar;
};

// A group stays in the model after it is dissolved; having no members is what marks it as gone.
// invites and inviters share their keys, and an invite may lack an inviter, which the list then
// shows as null.
struct Group {
    QString title;
    QString announcement;
    std::vector<Member> members;
    std::map<qint64, qint64> invites; // invite id -> invited user
    bool inviteApproval = false;
    bool muteAll = false;
    std::map<qint64, qint64> inviters; // invite id -> who asked (the invitee for a code join)
    // The group's code, made on first ask: who made it, and when it stops working (none: never).
    QString codeToken;
    // The lookup answer names this user as the one who shared the code; 0 until a code exists.
    qint64 codeSharer = 0;
    std::optional<qint64> codeExpiresAt;
};

// Devices and authorized apps are keyed by user id, groups by room id. The handlers share one
// State through a shared_ptr, so a change made by one is seen by the others.
struct State {
    std::map<qint64, Group> groups;
    std::map<qint64, std::vector<Json>> devices;
    std::map<qint64, std::vector<Json>> authorizedApps;
    std::vector<Json> scheduled;
    std::vector<Json> reports;
    std::map<qint64, Json> messages; // message id -> pinned/reactions/recalled
    // One counter for invites, messages, schedules and reports. It is raised before use, so the
    // first id handed out is 1001.
    qint64 nextId = 1000;
};

std::map<const FakeService *, std::shared_ptr<State>> &states()
{
    static std::map<const FakeService *, std::shared_ptr<State>> all;
    return all;
}

// Finds the service's State or creates it on first use. Handlers, FakeDirectory and the free
// functions below all come through here and so work on the same groups.
std::shared_ptr<State> stateOf(FakeService &service)
{
    auto &all = states();
    auto it = all.find(&service);
    if (it != all.end())
        return it->second;
    auto state = std::make_shared<State>();
    all.emplace(&service, state);
    // Connected only when the State is created, so once per service. It drops the map's share;
    // handlers that captured the shared_ptr keep the State alive for as long as they exist.
    QObject::connect(&service, &QObject::destroyed, [key = &service] { states().erase(key); });
    return state;
}

qint64 callerId(const FakeRequest &request)
{
    return request.userId.toLongLong();
}

// The room of a message the fake holds: sent through it, or queued as a pushed message.
qint64 roomOfMessage(FakeService &service, qint64 messageId)
{
    if (const auto *send = service.findChild<FakeSend *>(QString(), Qt::FindDirectChildrenOnly))
        if (const auto room = send->roomOf(messageId))
            return *room;
    if (const auto *sync = service.findChild<FakeSync *>(QString(), Qt::FindDirectChildrenOnly))
        if (const auto it = sync->messageRooms.find(messageId); it != sync->messageRooms.end())
            return it->second;
    return 0;
}

// An unknown user still gives every key, with empty strings for name, account and avatar, so
// callers can read those as strings without testing first.
Json userJson(FakeService &service, qint64 id)
{
    FakeAccounts::User *user = service.accounts().user(QString::number(id));
    Json json = Json::object();
    json["id"] = id;
    json["name"] = user ? user->name.toStdString() : std::string();
    json["account"] = user ? user->account.toStdString() : std::string();
    json["avatar"] = user ? jsonText(jsonField(user->extra, "avatar")).toStdString() : std::string();
    return json;
}

qint64 intField(const FakeRequest &request, const char *key)
{
    return jsonInt(jsonField(request.body, key));
}

QString textField(const FakeRequest &request, const char *key)
{
    return jsonText(jsonField(request.body, key));
}

// Finds the group by the body's room_id and points *self at the caller's entry. The caller must
// pass *self as nullptr, because the membership check reads it after the loop. The pointer leads
// into the members vector and is valid only until members are added or removed.
Group &groupFor(State &state, const FakeRequest &request, Member **self)
{
    auto it = state.groups.find(intField(request, "room_id"));
    if (it == state.groups.end())
        throw FakeError(QStringLiteral("CHAT_ROOM_NOT_FOUND"), QStringLiteral("群聊不存在"));
    for (Member &member : it->second.members)
        if (member.userId == callerId(request))
            *self = &member;
    if (!*self)
        throw FakeError(QStringLiteral("CHAT_NOT_MEMBER"), QStringLiteral("你已不在该群聊中"));
    return it->second;
}

// The reference leads into the members vector, so use it before anything adds or removes a member.
// An id outside the group throws and so ends the whole operation.
Member &memberOf(Group &group, qint64 userId)
{
    for (Member &member : group.members)
        if (member.userId == userId)
            return member;
    throw FakeError(QStringLiteral("CHAT_MEMBER_NOT_FOUND"), QStringLiteral("该成员不在群聊中"));
}

void requireManager(const Member &self)
{
    if (self.role != QLatin1String("owner") && self.role != QLatin1String("admin"))
        throw FakeError(QStringLiteral("CHAT_GROUP_FORBIDDEN"), QStringLiteral("只有群主或管理员可以这样做"));
}

void requireOwner(const Member &self)
{
    if (self.role != QLatin1String("owner"))
        throw FakeError(QStringLiteral("CHAT_GROUP_FORBIDDEN"), QStringLiteral("只有群主可以这样做"));
}

// The answer of the group operations. Members carry "user_id" here, while the groups inside a
// directory snapshot call the same value "id"; a client reads both shapes, so keep them apart.
Json groupJson(qint64 roomId, const Group &group)
{
    Json members = Json::array();
    for (const Member &m : group.members)
        members.push_back(Json{{"user_id", m.userId},
                               {"role", m.role.toStdString()},
                               {"nickname", m.nickname.toStdString()},
                               {"silenced", m.silenced}});
    return Json{{"room_id", roomId},
                {"title", group.title.toStdString()},
                {"announcement", group.announcement.toStdString()},
                {"members", members}};
}

// A group room of the directory as the model has it.
Json groupRoomJson(qint64 roomId, const Group &g)
{
    // The row starts with neutral values. Title, member count, role and pending invites depend on
    // the viewer or on later changes and are overwritten by showGroupIn() when a snapshot is
    // built.
    return Json{{"id", roomId},
                {"kind", "group"},
                {"title", g.title.toStdString()},
                {"peer_id", nullptr},
                {"avatar", ""},
                {"pinned_at", nullptr},
                {"muted", false},
                {"member_count", static_cast<std::int64_t>(g.members.size())},
                {"faces", Json::array()},
                {"role", "member"},
                {"saved", false},
                {"pending_invites", 0},
                {"read_message_id", 0},
                {"peer_read_message_id", nullptr},
                {"members_at", 0},
                {"interaction_epoch", 1},
                {"blocked_by_me", false},
                {"business", Json::object()}};
}

Json listOf(const std::vector<Json> &items)
{
    // Starting from an array makes an empty input come out as [] and not as null.
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    return Json{{"list", list}};
}


QString freshGroupCode()
{
    QString hex;
    // Four 32-bit numbers of eight hex digits each give a code of 32 characters. The zero padding
    // keeps that length: 0x1f becomes "0000001f".
    for (int i = 0; i < 4; ++i)
        hex += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return hex;
}

Json groupCodeJson(const Group &g)
{
    return Json{{"token", g.codeToken.toStdString()},
                {"expires_at", g.codeExpiresAt ? Json(*g.codeExpiresAt) : Json(nullptr)}};
}

// The group of a live code; a reset or expired code is refused as the service does.
std::pair<qint64, Group *> groupOfCode(State &state, const QString &code)
{
    // Groups without a code hold an empty token, so an empty query must not be compared with them
    // or it would match the first such group.
    for (auto &[id, g] : state.groups)
        if (!code.isEmpty() && g.codeToken == code) {
            // Leaves the loop for the throw below, so an expired code fails just like an unknown
            // one. A code whose expiry equals the current second is already dead; one without an
            // expiry never gets here.
            if (g.codeExpiresAt && *g.codeExpiresAt <= QDateTime::currentSecsSinceEpoch())
                break;
            return {id, &g};
        }
    throw FakeError(QStringLiteral("CHAT_GROUP_CODE_INVALID"), QStringLiteral("二维码已失效"));
}

// Mute everyone, invitation approval, disband, the join requests and the group's code. Each
// change is role-checked on the one group model and queues a newer directory snapshot.
template <typename GroupChange>
void registerGroupAdminHandlers(FakeService &service, std::shared_ptr<State> state, const GroupChange &group)
{
    // The group argument is the wrapper built in registerRepositoryHandlers(). It is used only
    // while registering; the handlers it returns hold their own copies of what they need.
    FakeService *svc = &service;
    const bool user = true;
    service.on(QStringLiteral("user@qel_chat_user_group_mute"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   // Only the JSON value true switches this on. A missing field, the text "true"
                   // or the number 1 switches it off, and the other switches in this file read
                   // their fields in the same way.
                   g.muteAll = jsonField(r.body, "enabled") == Json(true);
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_approval"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireOwner(self);
                   g.inviteApproval = jsonField(r.body, "enabled") == Json(true);
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_dissolve"),
               group([](const FakeRequest &, Group &g, Member &self) {
                   requireOwner(self);
                   // No members: the room leaves every member's directory.
                   g.members.clear();
                   // The caller's own entry was in the cleared vector, so self must not be read
                   // from here on. Dropping the invites keeps a dissolved group from showing any
                   // as pending.
                   g.invites.clear();
                   // With an empty token groupOfCode() no longer finds the group, so nobody can
                   // join it through an old code.
                   g.codeToken.clear();
               }),
               user);
    // GET operations carry their fields in the query.
    const auto memberOfQueried = [state](const FakeRequest &r) -> std::pair<Group *, Member *> {
        // Works on a copy of the request whose body is the query, so that groupFor() can find
        // room_id there and apply the same membership check as for the other operations.
        FakeRequest asBody = r;
        asBody.body = r.query;
        Member *self = nullptr;
        Group &g = groupFor(*state, asBody, &self);
        return {&g, self};
    };
    service.on(
        QStringLiteral("user@qel_chat_user_group_invites"),
        [svc, memberOfQueried](const FakeRequest &r) {
            auto [g, self] = memberOfQueried(r);
            requireManager(*self);
            Json list = Json::array();
            // The map is ordered, so the list comes out by rising invite id.
            for (const auto &[id, invitee] : g->invites) {
                Json item = userJson(*svc, invitee);
                const auto inviter = g->inviters.find(id);
                list.push_back(Json{{"id", id},
                                    {"inviter", inviter == g->inviters.end() ? Json(nullptr)
                                                                             : Json{{"name", userJson(*svc, inviter->second)["name"]}}},
                                    {"invitee", Json{{"id", invitee}, {"name", item["name"]}, {"avatar", item["avatar"]}}}});
            }
            return Json{{"list", list}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_group_code"),
        [memberOfQueried](const FakeRequest &r) {
            auto [g, self] = memberOfQueried(r);
            // A live code is handed out again, so members who ask in turn share the same one. Only
            // a missing or expired code is replaced, by one that lasts 7 * 86400 = 604800 seconds.
            // A code without an expiry stays until a reset.
            if (g->codeToken.isEmpty() ||
                (g->codeExpiresAt && *g->codeExpiresAt <= QDateTime::currentSecsSinceEpoch())) {
                g->codeToken = freshGroupCode();
                g->codeSharer = self->userId;
                g->codeExpiresAt = QDateTime::currentSecsSinceEpoch() + 7 * 86'400;
            }
            return groupCodeJson(*g);
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_group_code_reset"),
        [state](const FakeRequest &r) {
            Member *self = nullptr;
            Group &g = groupFor(*state, r, &self);
            const qint64 days = intField(r, "days");
            // The choices are 7 days, 30 days or 0 for a code that never expires; anything else is
            // refused before the old code is touched.
            if (days != 7 && days != 30 && days != 0)
                throw FakeError(QStringLiteral("CHAT_GROUP_CODE_DAYS_INVALID"), QStringLiteral("有效期不正确"));
            // Overwriting the token is what ends the old code, as groupOfCode() compares with the
            // current one only.
            g.codeToken = freshGroupCode();
            g.codeSharer = self->userId;
            g.codeExpiresAt = days == 0 ? std::nullopt
                                        : std::optional<qint64>(QDateTime::currentSecsSinceEpoch() + days * 86'400);
            return groupCodeJson(g);
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_group_code_lookup"),
        [state, svc](const FakeRequest &r) {
            // The code alone gives access here: the caller need not be a member, so groupFor() is
            // not used.
            auto [roomId, g] = groupOfCode(*state, jsonText(jsonField(r.query, "group_code")));
            const qint64 me = callerId(r);
            Json faces = Json::array();
            for (const Member &m : g->members) {
                // At most nine faces are sent, while member_count gives the full number: a group
                // of 12 answers with 9 faces and a count of 12.
                if (faces.size() >= 9)
                    break;
                // The name stored with the member wins; only when it is empty does the account's
                // name stand in.
                faces.push_back(Json{{"id", m.userId},
                                     {"name", m.name.isEmpty() ? userJson(*svc, m.userId)["name"] : Json(m.name.toStdString())},
                                     {"avatar", m.avatar.toStdString()}});
            }
            const bool joined = std::any_of(g->members.begin(), g->members.end(),
                                            [me](const Member &m) { return m.userId == me; });
            return Json{{"room_id", roomId},
                        {"title", g->title.toStdString()},
                        {"member_count", static_cast<std::int64_t>(g->members.size())},
                        {"faces", faces},
                        {"sharer", Json{{"name", userJson(*svc, g->codeSharer)["name"]}}},
                        {"joined", joined},
                        {"approval", g->inviteApproval}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_group_code_join"),
        [state, svc](const FakeRequest &r) {
            auto [roomId, g] = groupOfCode(*state, textField(r, "group_code"));
            const qint64 me = callerId(r);
            const bool joined = std::any_of(g->members.begin(), g->members.end(),
                                            [me](const Member &m) { return m.userId == me; });
            bool pending = false;
            // Three outcomes: a member changes nothing and gets pending false; with approval on, a
            // stranger leaves a request and gets pending true; otherwise the stranger becomes a
            // member at once.
            if (!joined && g->inviteApproval) {
                const bool asked = std::any_of(g->invites.begin(), g->invites.end(),
                                               [me](const auto &invite) { return invite.second == me; });
                // Asking again while a request waits adds no second one, yet the answer is still
                // pending.
                if (!asked) {
                    // The id is raised in this statement and only read in the next, so both maps
                    // use the same key. Someone who joins by code counts as their own inviter.
                    g->invites[++state->nextId] = me;
                    g->inviters[state->nextId] = me;
                }
                pending = true;
            } else if (!joined) {
                g->members.push_back(Member{me, QStringLiteral("member"), {}, false, {}, {}});
            }
            FakeDirectory &directory = FakeDirectory::of(*svc);
            // The joiner's directory gains the room.
            if (!pending && directory.owner == me) {
                // republish() takes the owner's rooms from this list and only updates or drops
                // them, so a group the owner has just joined must be added first. Other viewers
                // need no such step, as snapshotFor() goes through all groups of the model.
                Json &rooms = directory.snapshot["directory"]["rooms"];
                const bool listed = std::any_of(rooms.begin(), rooms.end(),
                                                [id = roomId](const Json &room) { return jsonInt(room["id"]) == id; });
                if (!listed && rooms.is_array())
                    rooms.push_back(groupRoomJson(roomId, *g));
            }
            // Also needed when the request is only pending, because the snapshots carry the number
            // of waiting invites.
            directory.republish();
            return Json{{"room_id", roomId}, {"pending", pending}};
        },
        user);
}
} // namespace

void registerRepositoryHandlers(FakeService &service)
{
    // The handlers capture this shared_ptr by value, while the service itself is held as a plain
    // pointer that must outlive every call.
    auto state = stateOf(service);
    FakeService *svc = &service;
    const bool user = true;

    // Account, session and sign-in
    service.on(
        QStringLiteral("user@qel_voip_user_bootstrap"),
        [svc](const FakeRequest &r) {
            if (!svc->accounts().user(r.userId))
                throw FakeError(QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("登录已失效"));
            return Json{{"user", userJson(*svc, callerId(r))}};
        },
        user);
    service.on(QStringLiteral("session@qel_passport_session_leave"), [svc](const FakeRequest &r) {
        // This operation is registered without the user flag, so it checks the token itself: an
        // empty one, or one that belongs to no user, is refused before anything is revoked.
        if (r.accessToken.isEmpty() || svc->accounts().userForToken(r.accessToken).isEmpty())
            throw FakeError(QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("登录已失效"));
        svc->accounts().revoke(r.accessToken);
        return Json::object();
    });
    service.on(
        QStringLiteral("account@qel_passport_account_nickname"),
        [svc](const FakeRequest &r) {
            // An empty nickname shows the account name again.
            const QString nickname = textField(r, "nickname").trimmed();
            // Checked after trimming, in UTF-16 units: 20 pass and 21 are refused, and a character
            // outside the basic plane, such as many emoji, counts as two.
            if (nickname.size() > 20)
                throw FakeError(QStringLiteral("ACCOUNT_NICKNAME_INVALID"), QStringLiteral("昵称最多 20 个字"));
            if (FakeAccounts::User *u = svc->accounts().user(r.userId))
                u->name = nickname.isEmpty() ? u->account : nickname;
            return Json{{"user", userJson(*svc, callerId(r))}};
        },
        user);
    service.on(
        QStringLiteral("oidc_grant@qel_passport_oidc_grant_list"),
        [state](const FakeRequest &r) { return listOf(state->authorizedApps[callerId(r)]); }, user);
    service.on(
        QStringLiteral("session@qel_passport_session_devices"),
        [state](const FakeRequest &r) { return listOf(state->devices[callerId(r)]); }, user);
    service.on(
        QStringLiteral("session@qel_passport_session_revoke_device"),
        [state](const FakeRequest &r) {
            const Json &id = jsonField(r.body, "session_id");
            std::vector<Json> &devices = state->devices[callerId(r)];
            for (auto it = devices.begin(); it != devices.end(); ++it) {
                // An id that is not an integer matches no device and so ends in the not-found
                // error after the loop.
                if (!id.is_number_integer() || (*it)["id"] != id)
                    continue;
                // Tested before the erase, so the device in use stays in the list when the request
                // is refused.
                if ((*it)["current"] == Json(true))
                    throw FakeError(QStringLiteral("SESSION_CURRENT"), QStringLiteral("不能移除当前设备"), 400);
                // The erase makes the iterator invalid; the handler must return here and not go on
                // with the loop.
                devices.erase(it);
                return Json::object();
            }
            throw FakeError(QStringLiteral("SESSION_NOT_FOUND"), QStringLiteral("登录设备不存在"), 404);
        },
        user);
    service.on(
        QStringLiteral("oidc_grant@qel_passport_oidc_grant_revoke"),
        [state](const FakeRequest &r) {
            const QString clientId = textField(r, "client_id");
            std::vector<Json> &grants = state->authorizedApps[callerId(r)];
            for (auto it = grants.begin(); it != grants.end(); ++it) {
                // An empty client id is never compared, so it cannot match a grant that lacks one;
                // the request then ends in the not-found error.
                if (clientId.isEmpty() || jsonText((*it)["client_id"]) != clientId)
                    continue;
                grants.erase(it);
                return Json::object();
            }
            throw FakeError(QStringLiteral("OIDC_GRANT_NOT_FOUND"), QStringLiteral("授权不存在或已撤销"), 404);
        },
        user);

    // Message actions
    service.on(
        QStringLiteral("user@qel_chat_user_cancel_upload"),
        [](const FakeRequest &r) {
            // Nothing is stored for uploads here; the answer only gives the client's id back, or
            // an empty string when there was none.
            return Json{{"client_message_id", r.body.value("client_message_id", "")}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_recall"),
        [state](const FakeRequest &r) {
            const qint64 id = intField(r, "message_id");
            // Creates the record if the message has none yet. Pinning and reacting test this mark
            // and refuse a recalled message.
            state->messages[id]["recalled"] = true;
            return Json{{"message_id", id}, {"recalled", true}};
        },
        user);
    // Pins and reactions: one versioned record per message, as the service keeps them.
    const auto recordOf = [state, svc](qint64 id) -> Json & {
        // Returns a reference into the map, so the callers' edits are stored. Map entries do not
        // move when others are added, which keeps the reference valid.
        Json &record = state->messages[id];
        // The room is looked up once and then kept. A message that neither FakeSend nor FakeSync
        // knows gets room 0.
        if (!record.contains("room_id"))
            record["room_id"] = roomOfMessage(*svc, id);
        record["message_id"] = id;
        // Fills in only what is absent. After a recall the record already holds "recalled": true;
        // writing the default over it would bring the message back to life for pins and reactions.
        for (const auto &[key, empty] : {std::pair<const char *, Json>{"version", 0}, {"recalled", false},
                                         {"pinned_at", nullptr}, {"reactions", Json::object()}})
            if (!record.contains(key))
                record[key] = empty;
        return record;
    };
    service.on(
        QStringLiteral("user@qel_chat_user_pin_message"),
        [state, recordOf](const FakeRequest &r) {
            const qint64 id = intField(r, "message_id");
            Json &record = recordOf(id);
            // Only the group's owner and admins pin.
            const auto group = state->groups.find(jsonInt(record["room_id"]));
            // A room that is not a group of the model, such as a one-to-one chat, skips the role
            // check, so either side may pin there.
            if (group != state->groups.end()) {
                const auto &members = group->second.members;
                const auto me = std::find_if(members.begin(), members.end(),
                                             [&](const Member &m) { return m.userId == callerId(r); });
                // Someone outside the group is refused just like a plain member.
                if (me == members.end() || me->role == QLatin1String("member"))
                    throw FakeError(QStringLiteral("CHAT_PIN_FORBIDDEN"), QStringLiteral("只有群主和管理员可以置顶"));
            }
            if (record["recalled"] == Json(true))
                throw FakeError(QStringLiteral("CHAT_RECALLED"), QStringLiteral("消息已撤回"));
            const bool pinned = jsonField(r.body, "pinned") == Json(true);
            // The time doubles as the mark and as the sort key of the pin list; null means not
            // pinned.
            record["pinned_at"] = pinned ? Json(QDateTime::currentSecsSinceEpoch()) : Json(nullptr);
            // Raised on every accepted request, so a client can tell the newer of two records: 0
            // becomes 1 with the first pin or reaction.
            record["version"] = jsonInt(record["version"]) + 1;
            return record;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_react"),
        [recordOf](const FakeRequest &r) {
            Json &record = recordOf(intField(r, "message_id"));
            if (record["recalled"] == Json(true))
                throw FakeError(QStringLiteral("CHAT_RECALLED"), QStringLiteral("消息已撤回"));
            const std::string emoji = textField(r, "emoji").toStdString();
            // An object keyed by user id, so a second emoji from the same user replaces the first:
            // {"7": "a"} becomes {"7": "b"} and never holds both.
            Json &reactions = record["reactions"];
            // One reaction per user; an empty one takes it back.
            if (emoji.empty())
                reactions.erase(r.userId.toStdString());
            else
                reactions[r.userId.toStdString()] = emoji;
            record["version"] = jsonInt(record["version"]) + 1;
            return record;
        },
        user);
    // A contact card into a chat: the stored card message.
    service.on(
        QStringLiteral("privacy@qel_chat_privacy_share_card"),
        [state, svc](const FakeRequest &r) {
            const qint64 peer = intField(r, "peer_id");
            const qint64 room = intField(r, "room_id");
            // findChild() only looks and does not create a FakeSend, so a service that has none
            // refuses no room here.
            if (const auto *send = svc->findChild<FakeSend *>(QString(), Qt::FindDirectChildrenOnly);
                send && send->unavailableRooms.count(room))
                throw FakeError(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("当前无法添加或联系"));
            const Json person = userJson(*svc, peer);
            Json m = Json::object();
            m["type"] = "chat_message";
            m["room_id"] = room;
            m["message_id"] = ++state->nextId;
            m["client_message_id"] = jsonField(r.body, "client_message_id");
            m["user_id"] = callerId(r);
            m["message_kind"] = "card";
            m["message"] = "[名片]";
            m["card"] = Json{{"type", "person"}, {"peer_id", peer}, {"name", jsonField(person, "name")}};
            m["timestamp"] = QDateTime::currentSecsSinceEpoch();
            m["recalled_at"] = nullptr;
            m["mentions"] = Json::array();
            // The card is not passed to FakeSend or FakeSync, where roomOfMessage() would look.
            // Keeping the room here lets a later pin or reaction find the right group.
            state->messages[jsonInt(m["message_id"])]["room_id"] = room;
            return Json{{"message", m}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_pins"),
        [state](const FakeRequest &r) {
            const qint64 room = jsonText(jsonField(r.query, "room_id")).toLongLong();
            std::vector<Json> pinned;
            // Records can exist without "pinned_at", for instance after a recall or a shared card,
            // so both a missing and a null value must be left out.
            for (const auto &[id, record] : state->messages)
                if (jsonInt(jsonField(record, "room_id")) == room && !jsonField(record, "pinned_at").is_null() &&
                    record.contains("pinned_at"))
                    pinned.push_back(record);
            // Newest pin first. The times are whole seconds, so ties happen; the stable sort then
            // keeps the map's order, and messages 5 and 9 pinned in the same second stay 5 before
            // 9.
            std::stable_sort(pinned.begin(), pinned.end(), [](const Json &a, const Json &b) {
                return jsonInt(jsonField(a, "pinned_at")) > jsonInt(jsonField(b, "pinned_at"));
            });
            Json list = Json::array();
            for (Json &p : pinned)
                list.push_back(std::move(p));
            return Json{{"list", list}};
        },
        user);
    const auto sent = [state](const FakeRequest &r) {
        // Shared by both forward operations. It hands out a new message id and echoes the client's
        // fields, but stores no message.
        return Json{{"message_id", ++state->nextId},
                    {"room_id", intField(r, "room_id")},
                    {"client_message_id", textField(r, "client_message_id").toStdString()}};
    };
    service.on(QStringLiteral("user@qel_chat_user_merge_forward"), sent, user);
    service.on(QStringLiteral("user@qel_chat_user_forward_record"), sent, user);
    service.on(
        QStringLiteral("user@qel_chat_user_schedule"),
        [state, svc](const FakeRequest &r) {
            if (textField(r, "message").trimmed().isEmpty())
                throw FakeError(QStringLiteral("CHAT_SCHEDULE_INVALID"), QStringLiteral("定时消息不能为空"));
            FakeDirectory &directory = FakeDirectory::of(*svc);
            // A countdown set by the switch below: with 2, the next two requests that have text
            // are refused and the third goes on. It comes before the repeat check, so a retry of a
            // stored schedule can be refused too.
            if (directory.expireSchedules > 0) {
                --directory.expireSchedules;
                throw FakeError(QStringLiteral("CHAT_SEND_EXPIRED"), QStringLiteral("会话状态已变化，请重新发送"));
            }
            // A repeat of one client message id (after a lost answer) is the same schedule.
            const QString client = textField(r, "client_message_id");
            // Both the client id and the room must agree. The stored item is returned as it is
            // now, so a repeat can answer with a state other than "pending" if the schedule was
            // acted on in between.
            for (const Json &item : state->scheduled)
                if (jsonText(jsonField(item, "client_message_id")) == client &&
                    jsonInt(jsonField(item, "room_id")) == intField(r, "room_id"))
                    return item;
            // The whole body is kept, including the room and due time that the list below reads;
            // id and state are set afterwards so that values sent by the client cannot replace
            // them.
            Json item = r.body;
            item["id"] = ++state->nextId;
            item["state"] = "pending";
            state->scheduled.push_back(item);
            return item;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_schedules"),
        [state](const FakeRequest &r) {
            const qint64 room = jsonInt(jsonField(r.query, "room_id"));
            Json list = Json::array();
            // Sent and cancelled schedules are listed as well, told apart by their state. Only
            // these four fields go out; the message text does not.
            for (const Json &item : state->scheduled)
                if (jsonInt(jsonField(item, "room_id")) == room)
                    list.push_back(Json{{"id", jsonField(item, "id")},
                                        {"client_message_id", jsonField(item, "client_message_id")},
                                        {"due_at", jsonField(item, "due_at")},
                                        {"state", jsonField(item, "state")}});
            return Json{{"list", list}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_schedule_action"),
        [state](const FakeRequest &r) {
            const qint64 id = intField(r, "schedule_id");
            const QString action = textField(r, "action");
            for (Json &item : state->scheduled) {
                if (jsonInt(jsonField(item, "id")) != id)
                    continue;
                // Once sent or cancelled a schedule is final; every further action on it is
                // refused.
                if (jsonText(jsonField(item, "state")) != QLatin1String("pending"))
                    throw FakeError(QStringLiteral("CHAT_SCHEDULE_DONE"), QStringLiteral("定时消息已处理"));
                // "now" and "cancel" end the schedule by changing its state, and nothing is posted
                // to the room here. "reschedule" needs an integer due_at and leaves it pending;
                // without one it falls through to the error.
                if (action == QLatin1String("now"))
                    item["state"] = "sent";
                else if (action == QLatin1String("cancel"))
                    item["state"] = "cancelled";
                else if (action == QLatin1String("reschedule") && jsonField(r.body, "due_at").is_number_integer())
                    item["due_at"] = jsonField(r.body, "due_at");
                else
                    throw FakeError(QStringLiteral("CHAT_SCHEDULE_INVALID"), QStringLiteral("操作无效"));
                return item;
            }
            throw FakeError(QStringLiteral("CHAT_SCHEDULE_NOT_FOUND"), QStringLiteral("定时消息不存在"), 404);
        },
        user);
    service.onRaw(QStringLiteral("/_fake/schedules/switch"), [svc](const QByteArray &, const QUrl &url) {
        const QUrlQuery query(url);
        // A missing or unreadable "expire" reads as 0, so a call without it ends a running
        // countdown.
        FakeDirectory::of(*svc).expireSchedules = query.queryItemValue(QStringLiteral("expire")).toInt();
        // Unlike "expire", a missing or zero "drop" leaves the fault settings as they are.
        if (const int drop = query.queryItemValue(QStringLiteral("drop")).toInt(); drop > 0) {
            svc->faults().cutAnswerOf = QStringLiteral("user@qel_chat_user_schedule");
            svc->faults().cutAnswers = drop;
        }
        return RawAnswer{200, QByteArrayLiteral("{}"), {{"Content-Type", "application/json"}}};
    });
    service.on(
        QStringLiteral("user@qel_chat_user_report"),
        [state, svc](const FakeRequest &r) {
            FakeDirectory &directory = FakeDirectory::of(*svc);
            // Every attempt is noted here, while the model's own list takes only accepted ones.
            // With failReports at 1, two tries leave two entries here and one in state->reports.
            directory.reports << r.body;
            if (directory.failReports > 0) {
                --directory.failReports;
                throw FakeError(QStringLiteral("API_UPSTREAM_TIMEOUT"), QStringLiteral("upstream timeout"), 503);
            }
            state->reports.push_back(r.body);
            return Json{{"report_id", ++state->nextId}};
        },
        user);

    // Group administration
    const auto group = [state, svc](auto change) {
        return [state, svc, change](const FakeRequest &r) {
            Member *self = nullptr;
            Group &g = groupFor(*state, r, &self);
            // The change may remove the caller or move the members, so self must not be read after
            // this call. The group can still be used, as it sits in a map entry that no change
            // erases.
            change(r, g, *self);
            FakeDirectory::of(*svc).republish();
            const qint64 roomId = intField(r, "room_id");
            // Looked up again for the answer, which shows the group after the change, even to a
            // caller who has just left it.
            auto it = state->groups.find(roomId);
            return it == state->groups.end() ? Json{{"room_id", roomId}} : groupJson(roomId, it->second);
        };
    };
    // Any member may set their own nickname, and an empty one clears it. No one else's can be
    // reached, because only self is written.
    service.on(
        QStringLiteral("user@qel_chat_user_group_nickname"),
        group([](const FakeRequest &r, Group &, Member &self) { self.nickname = textField(r, "nickname"); }),
        user);
    service.on(QStringLiteral("user@qel_chat_user_group_announce"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   g.announcement = textField(r, "announcement");
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_rename"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   // Trimmed before the test, so a title of blanks counts as empty and the old one
                   // stays.
                   const QString title = textField(r, "title").trimmed();
                   if (title.isEmpty())
                       throw FakeError(QStringLiteral("CHAT_GROUP_TITLE_INVALID"),
                                       QStringLiteral("群名称不能为空"));
                   g.title = title;
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_remove"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   const qint64 target = intField(r, "user_id");
                   // memberOf() throws for someone outside the group, so the erase below always
                   // has a member to remove. The owner can go only after a transfer.
                   if (memberOf(g, target).role == QLatin1String("owner"))
                       throw FakeError(QStringLiteral("CHAT_GROUP_FORBIDDEN"),
                                       QStringLiteral("不能移除群主"));
                   std::erase_if(g.members, [target](const Member &m) { return m.userId == target; });
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_transfer"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireOwner(self);
                   Member &target = memberOf(g, intField(r, "user_id"));
                   // The old owner steps down to a plain member, not to admin. Both references
                   // stay valid because roles change here but the vector does not.
                   target.role = QStringLiteral("owner");
                   self.role = QStringLiteral("member");
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_silence"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   Member &target = memberOf(g, intField(r, "user_id"));
                   if (target.role == QLatin1String("owner"))
                       throw FakeError(QStringLiteral("CHAT_GROUP_FORBIDDEN"), QStringLiteral("不能禁言群主"));
                   // Owner and admins may silence plain members, only the owner may silence an
                   // admin, and the owner cannot be silenced by anyone.
                   if (target.role == QLatin1String("admin"))
                       requireOwner(self);
                   target.silenced = jsonField(r.body, "silenced") == Json(true);
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_admin"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireOwner(self);
                   Member &target = memberOf(g, intField(r, "user_id"));
                   const bool admin = jsonField(r.body, "admin") == Json(true);
                   // The owner is not counted, so a full group has one owner and three admins.
                   const auto admins = std::count_if(g.members.begin(), g.members.end(), [](const Member &m) {
                       return m.role == QLatin1String("admin");
                   });
                   // The limit applies only when a plain member would be raised. With three admins
                   // already, setting one of them to admin again passes and changes nothing.
                   if (admin && target.role == QLatin1String("member") && admins >= 3)
                       throw FakeError(QStringLiteral("CHAT_GROUP_ADMIN_LIMIT"), QStringLiteral("最多 3 位群管理员"));
                   // The owner's role is left alone here, as only a transfer may change it.
                   if (target.role != QLatin1String("owner"))
                       target.role = admin ? QStringLiteral("admin") : QStringLiteral("member");
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_leave"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   // The owner may leave only as the last member, so the others are never left
                   // without one.
                   if (self.role == QLatin1String("owner") && g.members.size() > 1)
                       throw FakeError(QStringLiteral("CHAT_GROUP_OWNER_LEAVE"),
                                       QStringLiteral("请先转让群主"));
                   // Copied first because self lies in the vector being erased from; its contents
                   // shift during the erase, and comparing with self.userId would then test
                   // against another member.
                   const qint64 me = self.userId;
                   std::erase_if(g.members, [me](const Member &m) { return m.userId == me; });
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_decide"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   auto invite = g.invites.find(intField(r, "invite_id"));
                   if (invite == g.invites.end())
                       throw FakeError(QStringLiteral("CHAT_INVITE_NOT_FOUND"),
                                       QStringLiteral("邀请已处理或不存在"));
                   // The user id and the key must be taken before the invite is erased, since the
                   // iterator is invalid afterwards.
                   const qint64 invitee = invite->second;
                   g.inviters.erase(invite->first);
                   g.invites.erase(invite);
                   const bool member = std::any_of(g.members.begin(), g.members.end(),
                                                   [invitee](const Member &m) { return m.userId == invitee; });
                   // Either decision uses up the invite. The member test prevents a double entry
                   // when the invited user has already come in another way, for example by code
                   // with approval switched off.
                   if (jsonField(r.body, "approve") == Json(true) && !member)
                       g.members.push_back(Member{invitee, QStringLiteral("member"), {}, false, {}, {}});
               }),
               user);
    service.on(
        QStringLiteral("user@qel_chat_user_group_invite"),
        [state, svc](const FakeRequest &r) {
            // Noted before any check, so the list also holds requests that are then refused.
            FakeDirectory::of(*svc).invites << r.body;
            Member *self = nullptr;
            Group &g = groupFor(*state, r, &self);
            const Json &peers = jsonField(r.body, "peer_ids");
            if (!peers.is_array() || peers.empty())
                throw FakeError(QStringLiteral("CHAT_INVITE_INVALID"), QStringLiteral("请选择要邀请的好友"));
            // Waits for a manager when approval is on and the caller is not one.
            const bool pending = g.inviteApproval && self->role == QLatin1String("member");
            // Adding a member can move the vector and leave self pointing at freed memory. That is
            // why pending is settled before the loop and self is read only in the pending branch,
            // which adds no member.
            for (const Json &peer : peers) {
                const qint64 id = jsonInt(peer);
                // Ids of 0 or less and people already in the group are skipped without an error:
                // inviting 5 and 8 when 5 is a member only affects 8.
                if (id <= 0 || std::any_of(g.members.begin(), g.members.end(),
                                           [id](const Member &m) { return m.userId == id; }))
                    continue;
                if (pending) {
                    g.invites[++state->nextId] = id;
                    g.inviters[state->nextId] = self->userId;
                }
                else
                    g.members.push_back(Member{id, QStringLiteral("member"), {}, false, {}, {}});
            }
            FakeDirectory::of(*svc).republish();
            return Json{{"room_id", intField(r, "room_id")}, {"pending", pending}};
        },
        user);
    // Comes after the wrapper is defined because those handlers are built with it.
    registerGroupAdminHandlers(service, state, group);
}

// Gives the service's one directory, whose constructor makes the service its parent so that both
// end together.
FakeDirectory &FakeDirectory::of(FakeService &service)
{
    return addOnOf<FakeDirectory>(service, [&] { return new FakeDirectory(service); });
}

FakeDirectory::FakeDirectory(FakeService &service) : QObject(&service), m_service(service) {}

// Takes a snapshot as the owner's new directory: its groups go into the model, its friends into
// FakePeople, and then it is sent out. From then on republish() derives later snapshots from the
// model.
void FakeDirectory::publish(std::int64_t ownerId, Json next)
{
    auto state = stateOf(m_service);
    owner = ownerId;
    snapshot = std::move(next);
    // The snapshot's groups are the model's from now on.
    const Json &groups = jsonField(snapshot, "groups");
    if (groups.is_object())
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            const qint64 id = jsonInt(jsonField(it.value(), "id"));
            // A group without a usable id could not be found by room later, so it is left out.
            if (id <= 0)
                continue;
            Group g;
            g.title = jsonText(jsonField(it.value(), "title"));
            g.announcement = jsonText(jsonField(it.value(), "announcement"));
            g.inviteApproval = jsonField(it.value(), "invite_approval") == Json(true);
            g.muteAll = jsonField(it.value(), "mute_all") == Json(true);
            for (const Json &m : jsonMaps(jsonField(it.value(), "members")))
                g.members.push_back(Member{jsonInt(jsonField(m, "id")), jsonText(jsonField(m, "role")),
                                           jsonText(jsonField(m, "nickname")), jsonField(m, "silenced") == Json(true),
                                           jsonText(jsonField(m, "name")), jsonText(jsonField(m, "avatar"))});
            // The group is replaced as a whole, so waiting invites and a code made earlier are
            // gone. Groups that the new snapshot does not mention stay in the model.
            state->groups[id] = std::move(g);
        }
    // A snapshot's friends join the service's one friend list, which every snapshot carries.
    FakePeople &people = FakePeople::of(m_service);
    const Json &contacts = jsonField(snapshot, "contacts");
    // Only the first list is read, and a friend already known is not added again, so changes made
    // to a friend since then survive a new snapshot.
    if (contacts.is_array() && !contacts.empty())
        for (const Json &c : jsonMaps(contacts[0]))
            if (!people.contactById(owner, jsonInt(jsonField(c, "id"))))
                people.contacts[owner].push_back(c);
    people.setDirectory(owner, snapshot["directory"]["rooms"], snapshot["directory"]["people"], snapshot["groups"]);
    // The snapshot keeps the version that publish() returns, not the one it came with.
    snapshot["version"] = people.publish(owner, jsonInt(jsonField(snapshot, "version")));
}

namespace {

// A group as `viewer`'s snapshot shows it: details with the members' names (a member's own,
// else the directory's, else the account's) and the viewer's role; none when not a member.
std::optional<Json> groupSeenBy(FakeService &service, qint64 id, const Group &g, qint64 viewer, const Json &people)
{
    // The viewer's own entry gives the role and nickname shown at the top of the group, so the
    // same group looks different to each member.
    const auto self = std::find_if(g.members.begin(), g.members.end(),
                                   [viewer](const Member &m) { return m.userId == viewer; });
    if (self == g.members.end())
        return std::nullopt;
    const auto nameOf = [&](const Member &m) -> std::string {
        if (!m.name.isEmpty())
            return m.name.toStdString();
        // The contains() test must come first: reading a missing key of a const object with [] is
        // undefined.
        if (people.is_object() && people.contains(std::to_string(m.userId)))
            return jsonText(jsonField(people[std::to_string(m.userId)], "name")).toStdString();
        FakeAccounts::User *user = service.accounts().user(QString::number(m.userId));
        return user ? user->name.toStdString() : std::string();
    };
    Json members = Json::array();
    for (const Member &m : g.members)
        members.push_back(Json{{"id", m.userId},
                               {"name", nameOf(m)},
                               {"nickname", m.nickname.toStdString()},
                               {"avatar", m.avatar.toStdString()},
                               {"role", m.role.toStdString()},
                               {"silenced", m.silenced}});
    return Json{{"id", id},
                {"title", g.title.toStdString()},
                {"announcement", g.announcement.toStdString()},
                {"role", self->role.toStdString()},
                {"nickname", self->nickname.toStdString()},
                {"invite_approval", g.inviteApproval},
                {"pending_invites", static_cast<std::int64_t>(g.invites.size())},
                {"mute_all", g.muteAll},
                {"members", members}};
}

// The room row follows its group's details.
void showGroupIn(Json &room, const Json &group)
{
    // The group must come from groupSeenBy(), which sets all the keys read here. Pins, mute and
    // read marks in the row are left alone.
    room["title"] = group["title"];
    room["member_count"] = static_cast<std::int64_t>(group["members"].size());
    room["role"] = group["role"];
    room["pending_invites"] = group["pending_invites"];
}

} // namespace

// Rebuilds the owner's snapshot from the group model and sends it, then does the same for the
// viewers. Call it after a change to the groups; the change reaches no snapshot otherwise.
void FakeDirectory::republish()
{
    // Without a published snapshot there is nothing to rebuild, and the other viewers are not
    // served either.
    if (!snapshot.is_object())
        return;
    auto state = stateOf(m_service);
    // A copy: the ordered object moves its members when "contacts" is first added below.
    const Json people = snapshot["directory"]["people"];
    Json groups = Json::object();
    Json rooms = Json::array();
    for (Json room : snapshot["directory"]["rooms"]) {
        const qint64 id = jsonInt(jsonField(room, "id"));
        auto it = state->groups.find(id);
        // One-to-one rooms, and group rooms the model does not know, pass through unchanged.
        if (jsonText(jsonField(room, "kind")) != QLatin1String("group") || it == state->groups.end()) {
            rooms.push_back(std::move(room));
            continue;
        }
        const std::optional<Json> group = groupSeenBy(m_service, id, it->second, owner, people);
        if (!group)
            continue; // left or removed: the room is gone for the owner
        showGroupIn(room, *group);
        groups[std::to_string(id)] = *group;
        rooms.push_back(std::move(room));
    }
    // Rooms and group details are written back together, so a group the owner has left disappears
    // from both at once.
    snapshot["directory"]["rooms"] = rooms;
    snapshot["groups"] = groups;
    FakePeople &friends = FakePeople::of(m_service);
    snapshot["contacts"] = friends.contactLists(owner);
    friends.setDirectory(owner, rooms, people, groups);
    snapshot["version"] = friends.publish(owner);
    // The other members who signed in see the change too.
    for (const auto &[viewer, logged] : m_viewers)
        publishFor(viewer);
}

// Builds another member's directory from the model, as the stored snapshot only describes the
// owner's. It changes nothing; publishFor() sends the result.
Json FakeDirectory::snapshotFor(std::int64_t viewer) const
{
    auto state = stateOf(m_service);
    // snapshot is const here, so [] cannot add a missing key. publish() has already reached these
    // keys through a snapshot it could change, which leaves them present even if empty.
    const Json &ownerPeople = snapshot["directory"]["people"];
    Json rooms = Json::array();
    Json groups = Json::object();
    Json people = Json::object();
    const auto person = [&](qint64 id, const std::string &name, const std::string &avatar) {
        people[std::to_string(id)] = Json{{"name", name}, {"avatar", avatar}};
    };
    // Goes through all groups of the model, not the owner's rooms, so the viewer also sees groups
    // the owner is not in.
    for (const auto &[id, g] : state->groups) {
        const std::optional<Json> group = groupSeenBy(m_service, id, g, viewer, ownerPeople);
        if (!group)
            continue;
        Json room = groupRoomJson(id, g);
        showGroupIn(room, *group);
        rooms.push_back(std::move(room));
        groups[std::to_string(id)] = *group;
        // Collects all members, the viewer included. Someone who is in several groups is simply
        // written again under the same key.
        for (const Json &m : (*group)["members"])
            person(jsonInt(m["id"]), m["name"].get<std::string>(), m["avatar"].get<std::string>());
    }
    // The owner's one-to-one rooms with the viewer, seen from the other end.
    const Json ownerJson = userJson(m_service, owner);
    // With owner 1 and viewer 2, the owner's room whose peer_id is 2 appears to the viewer with
    // peer_id 1 and the owner's name and avatar. The room id stays the same, so both sides share
    // the messages, while pin, mute and read marks belong to the owner and are reset.
    for (Json room : snapshot["directory"]["rooms"]) {
        if (!jsonField(room, "peer_id").is_number_integer() || jsonInt(room["peer_id"]) != viewer)
            continue;
        room["peer_id"] = owner;
        room["title"] = ownerJson["name"];
        room["avatar"] = ownerJson["avatar"];
        room["pinned_at"] = nullptr;
        room["muted"] = false;
        room["read_message_id"] = 0;
        room["peer_read_message_id"] = nullptr;
        rooms.push_back(std::move(room));
        person(owner, ownerJson["name"].get<std::string>(), ownerJson["avatar"].get<std::string>());
    }
    return Json{{"rooms", rooms}, {"people", people}, {"groups", groups}};
}

void FakeDirectory::publishFor(std::int64_t viewer)
{
    // The owner is served by republish() itself; going on here would replace the owner's directory
    // with one built for a member.
    if (!snapshot.is_object() || viewer == owner)
        return;
    const Json directory = snapshotFor(viewer);
    FakePeople &people = FakePeople::of(m_service);
    // The directory goes out before any history is queued, so the viewer is told of a room ahead
    // of its messages.
    people.setDirectory(viewer, directory["rooms"], directory["people"], directory["groups"]);
    people.publish(viewer);
    // Then the rooms' history the viewer has not been sent yet.
    std::set<qint64> rooms;
    for (const Json &room : directory["rooms"])
        rooms.insert(jsonInt(room["id"]));
    FakeSync &sync = FakeSync::of(m_service);
    // The position in roomLog up to which this viewer has been served. The entry also makes
    // republish() include the viewer from now on. Within republish()'s loop the key already
    // exists, so the map does not change under it.
    qsizetype &sent = m_viewers[viewer];
    // With five entries and a position of 3, entries 3 and 4 are looked at. Those from rooms the
    // viewer is not in are passed over but still counted, so the next call starts at 5.
    for (; sent < sync.roomLog.size(); ++sent)
        if (rooms.count(jsonInt(jsonField(sync.roomLog[sent], "room_id"))))
            sync.queue(sync.roomLog[sent], QString::number(viewer));
    if (sync.streaming)
        sync.pushNext();
}

void FakeDirectory::shareWithMembers()
{
    FakeSync &sync = FakeSync::of(m_service);
    // publishFor() replays from this log, so it has to be kept for viewers who sign in later.
    sync.keepRoomLog = true;
    // Each call adds another callback, so call this once per service or every start will be
    // handled twice. The callback uses this object and must not run after it is gone.
    sync.onStart.push_back([this](const QString &userId) {
        const qint64 viewer = userId.toLongLong();
        // Ids that are not positive numbers, the owner and users without an account get no
        // directory of their own.
        if (viewer <= 0 || viewer == owner || !m_service.accounts().user(userId))
            return;
        // What waits unsent was queued for the owner's client, not this one.
        FakeSync::of(m_service).assignUnaddressed(QString::number(owner));
        // Once a snapshot exists, this also enters the user among the viewers, so later group
        // changes reach them without another start.
        publishFor(viewer);
    });
}

std::optional<QString> groupCodeOf(FakeService &service, std::int64_t roomId)
{
    auto state = stateOf(service);
    const auto it = state->groups.find(roomId);
    // Unknown and dissolved groups give no code, and the member test also makes front() below
    // valid.
    if (it == state->groups.end() || it->second.members.empty())
        return std::nullopt;
    Group &g = it->second;
    if (g.codeToken.isEmpty()) {
        g.codeToken = freshGroupCode();
        // No caller is known here, so the first member counts as the sharer, and the code has no
        // expiry until someone resets it.
        g.codeSharer = g.members.front().userId;
        g.codeExpiresAt = std::nullopt;
    }
    return g.codeToken;
}

// Puts a group of the model into the owner's room list and republishes. It does nothing when the
// group is unknown or no snapshot has been published.
void addGroupRoom(FakeService &service, std::int64_t roomId)
{
    auto state = stateOf(service);
    FakeDirectory &directory = FakeDirectory::of(service);
    const auto it = state->groups.find(roomId);
    if (it == state->groups.end() || !directory.snapshot.is_object())
        return;
    Json &rooms = directory.snapshot["directory"]["rooms"];
    if (!rooms.is_array())
        return;
    // Adding the row only when it is absent makes repeated calls harmless. If the owner is not a
    // member, republish() takes the row out again.
    if (std::none_of(rooms.begin(), rooms.end(), [roomId](const Json &room) { return jsonInt(room["id"]) == roomId; }))
        rooms.push_back(groupRoomJson(roomId, it->second));
    directory.republish();
}

// Fills the accounts, friends, groups, devices and authorized apps from a JSON file. It returns
// false, with nothing changed, when the file cannot be opened or holds no object. It publishes
// nothing itself. Friends, devices and apps are appended, so loading the same file twice doubles
// them.
bool loadRepositoryData(FakeService &service, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Json data = parseJson(file.readAll());
    if (!data.is_object())
        return false;
    auto state = stateOf(service);
    for (const Json &account : jsonMaps(jsonField(data, "accounts"))) {
        // Each account must have an "id": the object is const, and [] on a missing key is
        // undefined.
        FakeAccounts::User &u = service.accounts().addUser(QString::number(jsonInt(account["id"])),
                                                           jsonText(jsonField(account, "name")),
                                                           jsonText(jsonField(account, "account")));
        u.extra["avatar"] = jsonText(jsonField(account, "avatar")).toStdString();
    }
    FakePeople &people = FakePeople::of(service);
    // Taken by value, because "owner" only says whose list the friend belongs to and is removed
    // before storing.
    for (Json contact : jsonMaps(jsonField(data, "contacts"))) {
        const qint64 owner = jsonInt(contact["owner"]);
        contact.erase("owner");
        people.contacts[owner].push_back(contact);
    }
    for (const Json &g : jsonMaps(jsonField(data, "groups"))) {
        Group group;
        group.title = jsonText(jsonField(g, "title"));
        group.announcement = jsonText(jsonField(g, "announcement"));
        // The last two fields stay empty, so the names shown later come from the directory or the
        // account. Members are keyed by "user_id" here, not by "id" as in a snapshot.
        for (const Json &m : jsonMaps(jsonField(g, "members")))
            group.members.push_back(Member{jsonInt(jsonField(m, "user_id")), jsonText(jsonField(m, "role")),
                                           jsonText(jsonField(m, "nickname")),
                                           jsonField(m, "silenced") == Json(true), {}, {}});
        group.inviteApproval = jsonField(g, "invite_approval") == Json(true);
        for (const Json &i : jsonMaps(jsonField(g, "invites"))) {
            // Invite ids are used as given and nextId is not moved past them. Ids up to 1000
            // cannot meet one handed out later, since the counter starts at 1001.
            group.invites[jsonInt(jsonField(i, "id"))] = jsonInt(jsonField(i, "user_id"));
            // Without a positive inviter no entry is made, and the invite list then shows null
            // instead of an empty name.
            if (const qint64 inviter = jsonInt(jsonField(i, "inviter_id")); inviter > 0)
                group.inviters[jsonInt(jsonField(i, "id"))] = inviter;
        }
        state->groups[jsonInt(jsonField(g, "room_id"))] = group;
    }
    for (const char *key : {"devices", "authorized_apps"}) {
        // Both lists have the same form, so one loop fills them. The string_view makes this a
        // comparison of the text and not of two pointers.
        auto &target = std::string_view(key) == "devices" ? state->devices : state->authorizedApps;
        for (Json item : jsonMaps(jsonField(data, key))) {
            const qint64 owner = jsonInt(item["owner"]);
            item.erase("owner");
            target[owner].push_back(item);
        }
    }
    return true;
}

} // namespace velmora::fake
