#include "handlers_repository.h"

#include "fake_service.h"
#include "fake_sync.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::fake {

namespace {

struct Member {
    qint64 userId = 0;
    QString role; // "owner", "admin" or "member"
    QString nickname;
    bool silenced = false;
    QString name; // as the directory shows it; the account's name when empty
    QString avatar;
};

struct Group {
    QString title;
    QString announcement;
    std::vector<Member> members;
    std::map<qint64, qint64> invites; // invite id -> invited user
    bool inviteApproval = false;
};

struct State {
    std::map<qint64, std::vector<Json>> contacts; // owner -> contact objects
    std::map<qint64, Group> groups;
    std::map<qint64, std::vector<Json>> devices;
    std::map<qint64, std::vector<Json>> authorizedApps;
    std::vector<Json> scheduled;
    std::vector<Json> reports;
    std::map<qint64, Json> messages; // message id -> pinned/reactions/recalled
    qint64 nextId = 1000;
};

std::map<const FakeService *, std::shared_ptr<State>> &states()
{
    static std::map<const FakeService *, std::shared_ptr<State>> all;
    return all;
}

std::shared_ptr<State> stateOf(FakeService &service)
{
    auto &all = states();
    auto it = all.find(&service);
    if (it != all.end())
        return it->second;
    auto state = std::make_shared<State>();
    all.emplace(&service, state);
    QObject::connect(&service, &QObject::destroyed, [key = &service] { states().erase(key); });
    return state;
}

qint64 callerId(const FakeRequest &request)
{
    return request.userId.toLongLong();
}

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

Json *findContact(State &state, qint64 owner, qint64 contactId)
{
    for (Json &contact : state.contacts[owner])
        if (jsonInt(contact["id"]) == contactId)
            return &contact;
    return nullptr;
}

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

Json listOf(const std::vector<Json> &items)
{
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    return Json{{"list", list}};
}

} // namespace

void registerRepositoryHandlers(FakeService &service)
{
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
        if (r.accessToken.isEmpty() || svc->accounts().userForToken(r.accessToken).isEmpty())
            throw FakeError(QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("登录已失效"));
        svc->accounts().revoke(r.accessToken);
        return Json::object();
    });
    service.on(
        QStringLiteral("account@qel_passport_account_nickname"),
        [svc](const FakeRequest &r) {
            const QString nickname = textField(r, "nickname").trimmed();
            if (nickname.isEmpty())
                throw FakeError(QStringLiteral("ACCOUNT_NICKNAME_INVALID"), QStringLiteral("昵称不能为空"));
            if (FakeAccounts::User *u = svc->accounts().user(r.userId))
                u->name = nickname;
            return Json{{"user", userJson(*svc, callerId(r))}};
        },
        user);
    service.on(
        QStringLiteral("oidc_grant@qel_passport_oidc_grant_list"),
        [state](const FakeRequest &r) { return listOf(state->authorizedApps[callerId(r)]); }, user);
    service.on(
        QStringLiteral("session@qel_passport_session_devices"),
        [state](const FakeRequest &r) { return listOf(state->devices[callerId(r)]); }, user);

    // Privacy and friends
    service.on(
        QStringLiteral("privacy@qel_chat_privacy_resolve"),
        [svc, state](const FakeRequest &r) {
            const qint64 peer = intField(r, "peer_id");
            if (!svc->accounts().user(QString::number(peer)))
                throw FakeError(QStringLiteral("CHAT_USER_NOT_FOUND"), QStringLiteral("用户不存在"));
            bool friends = false;
            for (const Json &c : state->contacts[callerId(r)])
                friends = friends || jsonInt(c["peer_id"]) == peer;
            return Json{{"person", userJson(*svc, peer)},
                        {"is_friend", friends},
                        {"can_add", !friends && peer != callerId(r)},
                        {"add_proof", "proof-" + std::to_string(peer)}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_request"),
        [svc, state](const FakeRequest &r) {
            const qint64 owner = callerId(r);
            const qint64 peer = intField(r, "peer_id");
            if (peer == owner || !svc->accounts().user(QString::number(peer)))
                throw FakeError(QStringLiteral("CHAT_USER_NOT_FOUND"), QStringLiteral("用户不存在"));
            for (const Json &c : state->contacts[owner])
                if (jsonInt(c["peer_id"]) == peer)
                    return c;
            const Json person = userJson(*svc, peer);
            Json contact{{"id", ++state->nextId},
                         {"peer_id", peer},
                         {"name", person["name"]},
                         {"remark", nullptr},
                         {"avatar", person["avatar"]},
                         {"incoming", false},
                         {"source", "search"},
                         {"status", 0},
                         {"request_version", 1},
                         {"channel", "search"},
                         {"verification_message", textField(r, "verification_message").toStdString()},
                         {"requested_at", QDateTime::currentSecsSinceEpoch()},
                         {"expired", false},
                         {"blocked_by_me", false}};
            state->contacts[owner].push_back(contact);
            return contact;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_remark"),
        [state, svc](const FakeRequest &r) {
            Json *contact = findContact(*state, callerId(r), intField(r, "contact_id"));
            if (!contact)
                throw FakeError(QStringLiteral("CHAT_CONTACT_NOT_FOUND"), QStringLiteral("联系人不存在"));
            const QString remark = textField(r, "remark");
            (*contact)["remark"] = remark.isEmpty() ? Json(nullptr) : Json(remark.toStdString());
            const Json answer = *contact;
            FakeDirectory::of(*svc).republish();
            return answer;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_unfriend"),
        [state, svc](const FakeRequest &r) {
            auto &list = state->contacts[callerId(r)];
            const qint64 id = intField(r, "contact_id");
            const auto before = list.size();
            std::erase_if(list, [id](const Json &c) { return jsonInt(c["id"]) == id; });
            if (list.size() == before)
                throw FakeError(QStringLiteral("CHAT_CONTACT_NOT_FOUND"), QStringLiteral("联系人不存在"));
            FakeDirectory::of(*svc).republish();
            return Json{{"contact_id", id}};
        },
        user);

    // Message actions
    service.on(
        QStringLiteral("user@qel_chat_user_cancel_upload"),
        [](const FakeRequest &r) {
            return Json{{"client_message_id", r.body.value("client_message_id", "")}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_recall"),
        [state](const FakeRequest &r) {
            const qint64 id = intField(r, "message_id");
            state->messages[id]["recalled"] = true;
            return Json{{"message_id", id}, {"recalled", true}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_pin_message"),
        [state](const FakeRequest &r) {
            const qint64 id = intField(r, "message_id");
            const bool pinned = jsonField(r.body, "pinned") == Json(true);
            state->messages[id]["pinned"] = pinned;
            return Json{{"message_id", id}, {"pinned", pinned}};
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_react"),
        [state](const FakeRequest &r) {
            const qint64 id = intField(r, "message_id");
            Json &reactions = state->messages[id]["reactions"];
            if (!reactions.is_object())
                reactions = Json::object();
            const std::string emoji = textField(r, "emoji").toStdString();
            const std::string who = r.userId.toStdString();
            Json &people = reactions[emoji];
            if (!people.is_array())
                people = Json::array();
            auto it = std::find(people.begin(), people.end(), Json(who));
            if (it == people.end())
                people.push_back(who);
            else
                people.erase(it); // the same emoji again takes it back
            return Json{{"message_id", id}, {"reactions", reactions}};
        },
        user);
    const auto sent = [state](const FakeRequest &r) {
        return Json{{"message_id", ++state->nextId},
                    {"room_id", intField(r, "room_id")},
                    {"client_message_id", textField(r, "client_message_id").toStdString()}};
    };
    service.on(QStringLiteral("user@qel_chat_user_merge_forward"), sent, user);
    service.on(QStringLiteral("user@qel_chat_user_forward_record"), sent, user);
    service.on(
        QStringLiteral("user@qel_chat_user_schedule"),
        [state](const FakeRequest &r) {
            if (textField(r, "message").trimmed().isEmpty())
                throw FakeError(QStringLiteral("CHAT_SCHEDULE_INVALID"), QStringLiteral("定时消息不能为空"));
            Json item = r.body;
            item["id"] = ++state->nextId;
            state->scheduled.push_back(item);
            return item;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_report"),
        [state, svc](const FakeRequest &r) {
            FakeDirectory &directory = FakeDirectory::of(*svc);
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
            change(r, g, *self);
            FakeDirectory::of(*svc).republish();
            const qint64 roomId = intField(r, "room_id");
            auto it = state->groups.find(roomId);
            return it == state->groups.end() ? Json{{"room_id", roomId}} : groupJson(roomId, it->second);
        };
    };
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
                   target.role = QStringLiteral("owner");
                   self.role = QStringLiteral("member");
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_silence"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireManager(self);
                   memberOf(g, intField(r, "user_id")).silenced = jsonField(r.body, "silenced") == Json(true);
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_admin"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   requireOwner(self);
                   Member &target = memberOf(g, intField(r, "user_id"));
                   if (target.role != QLatin1String("owner"))
                       target.role = jsonField(r.body, "admin") == Json(true) ? QStringLiteral("admin")
                                                                              : QStringLiteral("member");
               }),
               user);
    service.on(QStringLiteral("user@qel_chat_user_group_leave"),
               group([](const FakeRequest &r, Group &g, Member &self) {
                   if (self.role == QLatin1String("owner") && g.members.size() > 1)
                       throw FakeError(QStringLiteral("CHAT_GROUP_OWNER_LEAVE"),
                                       QStringLiteral("请先转让群主"));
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
                   if (jsonField(r.body, "approve") == Json(true))
                       g.members.push_back(Member{invite->second, QStringLiteral("member"), {}, false, {}, {}});
                   g.invites.erase(invite);
               }),
               user);
    service.on(
        QStringLiteral("user@qel_chat_user_group_invite"),
        [state, svc](const FakeRequest &r) {
            FakeDirectory::of(*svc).invites << r.body;
            Member *self = nullptr;
            Group &g = groupFor(*state, r, &self);
            const Json &peers = jsonField(r.body, "peer_ids");
            if (!peers.is_array() || peers.empty())
                throw FakeError(QStringLiteral("CHAT_INVITE_INVALID"), QStringLiteral("请选择要邀请的好友"));
            // Waits for a manager when approval is on and the caller is not one.
            const bool pending = g.inviteApproval && self->role == QLatin1String("member");
            for (const Json &peer : peers) {
                const qint64 id = jsonInt(peer);
                if (id <= 0 || std::any_of(g.members.begin(), g.members.end(),
                                           [id](const Member &m) { return m.userId == id; }))
                    continue;
                if (pending)
                    g.invites[++state->nextId] = id;
                else
                    g.members.push_back(Member{id, QStringLiteral("member"), {}, false, {}, {}});
            }
            FakeDirectory::of(*svc).republish();
            return Json{{"room_id", intField(r, "room_id")}, {"pending", pending}};
        },
        user);
}

FakeDirectory &FakeDirectory::of(FakeService &service)
{
    return addOnOf<FakeDirectory>(service, [&] { return new FakeDirectory(service); });
}

FakeDirectory::FakeDirectory(FakeService &service) : QObject(&service), m_service(service) {}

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
            if (id <= 0)
                continue;
            Group g;
            g.title = jsonText(jsonField(it.value(), "title"));
            g.announcement = jsonText(jsonField(it.value(), "announcement"));
            g.inviteApproval = jsonField(it.value(), "invite_approval") == Json(true);
            for (const Json &m : jsonMaps(jsonField(it.value(), "members")))
                g.members.push_back(Member{jsonInt(jsonField(m, "id")), jsonText(jsonField(m, "role")),
                                           jsonText(jsonField(m, "nickname")), jsonField(m, "silenced") == Json(true),
                                           jsonText(jsonField(m, "name")), jsonText(jsonField(m, "avatar"))});
            state->groups[id] = std::move(g);
        }
    // So do the friends: a remark on any of them reaches the same contact.
    const Json &contacts = jsonField(snapshot, "contacts");
    if (contacts.is_array() && !contacts.empty())
        for (const Json &c : jsonMaps(contacts[0]))
            if (!findContact(*state, owner, jsonInt(jsonField(c, "id"))))
                state->contacts[owner].push_back(c);
    FakeSync::of(m_service).queue(snapshot);
}

void FakeDirectory::republish()
{
    if (!snapshot.is_object())
        return;
    auto state = stateOf(m_service);
    const Json &people = snapshot["directory"]["people"];
    const auto nameOf = [&](const Member &m) -> std::string {
        if (!m.name.isEmpty())
            return m.name.toStdString();
        if (people.is_object() && people.contains(std::to_string(m.userId)))
            return jsonText(jsonField(people[std::to_string(m.userId)], "name")).toStdString();
        FakeAccounts::User *user = m_service.accounts().user(QString::number(m.userId));
        return user ? user->name.toStdString() : std::string();
    };
    Json groups = Json::object();
    Json rooms = Json::array();
    for (Json room : snapshot["directory"]["rooms"]) {
        const qint64 id = jsonInt(jsonField(room, "id"));
        auto it = state->groups.find(id);
        if (jsonText(jsonField(room, "kind")) != QLatin1String("group") || it == state->groups.end()) {
            rooms.push_back(std::move(room));
            continue;
        }
        const Group &g = it->second;
        const auto self = std::find_if(g.members.begin(), g.members.end(),
                                       [this](const Member &m) { return m.userId == owner; });
        if (self == g.members.end())
            continue; // left or removed: the room is gone for the owner
        Json members = Json::array();
        for (const Member &m : g.members)
            members.push_back(Json{{"id", m.userId},
                                   {"name", nameOf(m)},
                                   {"nickname", m.nickname.toStdString()},
                                   {"avatar", m.avatar.toStdString()},
                                   {"role", m.role.toStdString()},
                                   {"silenced", m.silenced}});
        const std::int64_t pending = static_cast<std::int64_t>(g.invites.size());
        groups[std::to_string(id)] = Json{{"id", id},
                                          {"title", g.title.toStdString()},
                                          {"announcement", g.announcement.toStdString()},
                                          {"role", self->role.toStdString()},
                                          {"nickname", self->nickname.toStdString()},
                                          {"invite_approval", g.inviteApproval},
                                          {"pending_invites", pending},
                                          {"mute_all", false},
                                          {"members", members}};
        room["title"] = g.title.toStdString();
        room["member_count"] = static_cast<std::int64_t>(g.members.size());
        room["role"] = self->role.toStdString();
        room["pending_invites"] = pending;
        rooms.push_back(std::move(room));
    }
    snapshot["directory"]["rooms"] = rooms;
    snapshot["groups"] = groups;
    if (snapshot["contacts"].is_array() && !snapshot["contacts"].empty()) {
        Json friends = Json::array();
        for (const Json &c : state->contacts[owner])
            if (jsonInt(jsonField(c, "status")) == 1)
                friends.push_back(c);
        snapshot["contacts"][0] = friends;
    }
    snapshot["version"] = std::max<std::int64_t>(jsonInt(jsonField(snapshot, "version")) + 1,
                                                  QDateTime::currentSecsSinceEpoch());
    FakeSync::of(m_service).queue(snapshot);
}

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
        FakeAccounts::User &u = service.accounts().addUser(QString::number(jsonInt(account["id"])),
                                                           jsonText(jsonField(account, "name")),
                                                           jsonText(jsonField(account, "account")));
        u.extra["avatar"] = jsonText(jsonField(account, "avatar")).toStdString();
    }
    for (Json contact : jsonMaps(jsonField(data, "contacts"))) {
        const qint64 owner = jsonInt(contact["owner"]);
        contact.erase("owner");
        state->contacts[owner].push_back(contact);
    }
    for (const Json &g : jsonMaps(jsonField(data, "groups"))) {
        Group group{jsonText(jsonField(g, "title")), jsonText(jsonField(g, "announcement")), {}, {}};
        for (const Json &m : jsonMaps(jsonField(g, "members")))
            group.members.push_back(Member{jsonInt(jsonField(m, "user_id")), jsonText(jsonField(m, "role")),
                                           jsonText(jsonField(m, "nickname")),
                                           jsonField(m, "silenced") == Json(true), {}, {}});
        for (const Json &i : jsonMaps(jsonField(g, "invites")))
            group.invites[jsonInt(jsonField(i, "id"))] = jsonInt(jsonField(i, "user_id"));
        state->groups[jsonInt(jsonField(g, "room_id"))] = group;
    }
    for (const char *key : {"devices", "authorized_apps"}) {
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
