/*
 * Registers the handlers for privacy settings, blocking, shared person cards, finding people and
 * contact requests, all working on the state kept in FakePeople. Adding someone takes two calls in
 * order: resolve finds the person and hands out a proof, and the user request must bring that
 * proof back. The card channel of resolve depends in turn on an earlier share_card, which
 * remembers whom a message shows. Handlers that change blocks or contacts call publish for the
 * caller once the change is made. Several handlers also record the request body before any check,
 * so refused requests are recorded as well.
 */
#include "fake_auth.h"
#include "fake_people.h"
#include "fake_service.h"
#include "fake_sync.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>

namespace velmora::fake {

namespace {

// A user id that isn't a number gives 0.
std::int64_t callerOf(const FakeRequest &r)
{
    return r.userId.toLongLong();
}

std::int64_t intOf(const Json &object, const char *key)
{
    return jsonInt(jsonField(object, key));
}

QString textOf(const Json &object, const char *key)
{
    return jsonText(jsonField(object, key));
}

// An unknown id still gives a full object with empty texts, so callers that need a real person
// must check the account themselves, as resolve does.
Json personJson(FakeService &service, std::int64_t id)
{
    FakeAccounts::User *user = service.accounts().user(QString::number(id));
    Json json = Json::object();
    json["id"] = id;
    json["name"] = user ? user->name.toStdString() : std::string();
    json["avatar"] = user ? jsonText(jsonField(user->extra, "avatar")).toStdString() : std::string();
    json["signature"] = user ? jsonText(jsonField(user->extra, "signature")).toStdString() : std::string();
    return json;
}

// Joins four random 64-bit numbers of 16 hex digits each into 64 characters. The padding keeps
// leading zeros, without which the length would vary.
QString freshProof()
{
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    return out;
}

} // namespace

void registerPeopleHandlers(FakeService &service)
{
    FakePeople *people = &FakePeople::of(service);
    FakeService *svc = &service;
    const bool user = true;
    // Builds the full operation name, so "block" becomes "privacy@qel_chat_privacy_block".
    const auto op = [](const char *action) { return QStringLiteral("privacy@qel_chat_privacy_") + QLatin1String(action); };

    service.on(op("settings"), [people](const FakeRequest &r) { return people->settingsOf(callerOf(r)); }, user);
    service.on(
        op("update"),
        [people](const FakeRequest &r) {
            people->updates << r.body;
            Json &settings = people->settingsOf(callerOf(r));
            // Guards against two devices overwriting each other. If both read version 4, the first
            // update stores 5 and the second, still sending 4, gets the 409 and has to reload.
            if (jsonField(r.body, "version") != settings["version"])
                throw FakeError(QStringLiteral("PRIVACY_VERSION_CHANGED"),
                                QStringLiteral("设置已在其他设备上更改，请刷新后重试"), 409);
            const Json &changes = jsonField(r.body, "changes");
            if (!changes.is_object() || changes.empty())
                throw FakeError(QStringLiteral("PRIVACY_CHANGE_INVALID"), QStringLiteral("没有要保存的更改"), 400);
            // The first pass only checks and the second writes, so one bad key or value refuses
            // the whole update and leaves the settings as they were.
            for (auto it = changes.begin(); it != changes.end(); ++it) {
                const std::string &key = it.key();
                // An allow_ key must already be in the settings, so a request can't add new ones.
                // Keys such as version and mobile_available don't pass, which keeps them out of
                // the client's reach.
                const bool known = key == "require_approval" ||
                                   (key.rfind("allow_", 0) == 0 && settings.contains(key));
                if (!known || !it.value().is_boolean())
                    throw FakeError(QStringLiteral("PRIVACY_CHANGE_INVALID"), QStringLiteral("无法识别的设置"), 400);
                // Only switching it on needs a bound number; switching it off is accepted either
                // way.
                if (key == "allow_mobile" && it.value() == Json(true) && settings["mobile_available"] != Json(true))
                    throw FakeError(QStringLiteral("PRIVACY_MOBILE_UNAVAILABLE"), QStringLiteral("请先验证并绑定手机号"), 400);
            }
            for (auto it = changes.begin(); it != changes.end(); ++it)
                settings[it.key()] = it.value();
            settings["version"] = settings["version"].get<std::int64_t>() + 1;
            // The lambda returns by value, so the answer is a copy of the settings with the new
            // version, which the client needs for its next update.
            return settings;
        },
        user);
    service.on(
        op("person"),
        [people](const FakeRequest &r) {
            return Json{{"blocked_by_me", people->isBlocked(callerOf(r), intOf(r.query, "peer_id"))}};
        },
        user);
    service.on(
        op("blocks"),
        [people](const FakeRequest &r) {
            const std::vector<Json> &all = people->blocks[callerOf(r)];
            // The cursor is the position after the page already read (1-based); 0 starts.
            const std::int64_t from = std::max<std::int64_t>(0, intOf(r.query, "before"));
            // At least one entry for each page, so that the cursor moves on even if the page size
            // is set to 0. With size 2 and 5 entries the pages start at 0, 2 and 4, and the last
            // one has no next_before.
            const std::int64_t size = std::max(1, people->blockPageSize);
            Json list = Json::array();
            for (std::int64_t i = from; i < std::int64_t(all.size()) && i < from + size; ++i)
                list.push_back(all[std::size_t(i)]);
            Json answer{{"list", list}};
            // With this switch each page names the same cursor, even past the end of the list, so
            // a client that simply follows next_before would ask for 7 again and again.
            if (people->repeatBlockCursor)
                answer["next_before"] = 7;
            else if (from + size < std::int64_t(all.size()))
                answer["next_before"] = from + size;
            return answer;
        },
        user);
    service.on(
        op("block"),
        [svc, people](const FakeRequest &r) {
            people->blockRequests << r.body;
            const std::int64_t owner = callerOf(r);
            const std::int64_t peer = intOf(r.body, "peer_id");
            if (peer <= 0 || peer == owner)
                throw FakeError(QStringLiteral("CHAT_USER_NOT_FOUND"), QStringLiteral("用户不存在"), 404);
            auto &list = people->blocks[owner];
            // The old entry goes first in both cases. Blocking again therefore moves the person to
            // the front without a duplicate, and unblocking needs no further step.
            std::erase_if(list, [peer](const Json &b) { return intOf(b, "peer_id") == peer; });
            // Only a literal true blocks; a missing or different value leaves the entry removed
            // and so unblocks.
            if (jsonField(r.body, "enabled") == Json(true)) {
                Json entry = personJson(*svc, peer);
                Json block{{"peer_id", peer},
                           {"name", entry["name"]},
                           {"avatar", entry["avatar"]},
                           {"created_at", QDateTime::currentSecsSinceEpoch()}};
                if (const Json *c = people->contactOf(owner, peer); c && jsonField(*c, "remark").is_string())
                    block["remark"] = (*c)["remark"];
                // A person without an account name is listed under the name from the caller's
                // contact, if there is one.
                if (block["name"] == Json("") )
                    if (const Json *c = people->contactOf(owner, peer))
                        block["name"] = (*c)["name"];
                list.insert(list.begin(), block);
            }
            people->publish(owner);
            return Json{{"peer_id", peer}, {"blocked", jsonField(r.body, "enabled") == Json(true)}};
        },
        user);
    service.on(
        op("share_card"),
        [svc, people](const FakeRequest &r) -> Json {
            people->shareCards << r.body;
            // Counts down to a single failure: with 3 the first two requests pass, the third
            // fails, and the 0 left behind switches it off again.
            if (people->failShareCardAt > 0 && --people->failShareCardAt == 0)
                throw FakeError(QStringLiteral("CHAT_ROOM_UNAVAILABLE"), QStringLiteral("该会话暂时无法发送"), 400);
            const std::int64_t peer = intOf(r.body, "peer_id");
            const Json person = personJson(*svc, peer);
            Json message = FakeSync::message(intOf(r.body, "room_id"), ++people->nextMessage, callerOf(r), QString(),
                                             QDateTime::currentSecsSinceEpoch());
            // Returned unchanged, so the client can match the answer to the message it sent.
            message["client_message_id"] = textOf(r.body, "client_message_id").toStdString();
            message["message_kind"] = "card";
            message["message"] = "[名片]";
            message["card"] = Json{{"type", "person"}, {"peer_id", peer}, {"name", person["name"]},
                                   {"avatar", person["avatar"]}};
            if (FakeAccounts::User *u = svc->accounts().user(r.userId))
                message["sender_name"] = u->name.toStdString();
            // Resolve looks up this entry when a person is added from a card, so a message id not
            // recorded here finds nobody.
            people->cards[message["message_id"].get<std::int64_t>()] = peer;
            return Json{{"message", message}};
        },
        user);
    service.on(
        op("resolve"),
        [svc, people](const FakeRequest &r) -> Json {
            const std::int64_t me = callerOf(r);
            const QString channel = textOf(r.body, "channel");
            std::int64_t target = 0;
            if (channel == QLatin1String("account")) {
                // The test for an empty text in the loop matters: without it an empty request
                // would match a user whose account is empty. The mobile channel does the same.
                const QString account = textOf(r.body, "account");
                for (const auto &[id, u] : svc->accounts().users())
                    if (!account.isEmpty() && u.account == account)
                        target = id.toLongLong();
            } else if (channel == QLatin1String("mobile")) {
                const QString mobile = textOf(r.body, "mobile");
                for (const FakeAuthAccount &a : fakeAuth(*svc).accounts)
                    if (!mobile.isEmpty() && a.mobile == mobile)
                        target = a.userId.toLongLong();
            } else if (channel == QLatin1String("card")) {
                const auto it = people->cards.find(intOf(r.body, "message_id"));
                target = it == people->cards.end() ? 0 : it->second;
            } else if (channel == QLatin1String("group")) {
                target = intOf(r.body, "peer_id");
            } else {
                throw FakeError(QStringLiteral("PRIVACY_CHANNEL_INVALID"), QStringLiteral("不支持的添加方式"), 400);
            }
            // The bare answer with only the channel serves for nobody found, for a target who has
            // blocked the caller and for a channel the target has switched off, so the caller
            // can't tell these cases apart.
            const Json answer{{"channel", channel.toStdString()}};
            if (target <= 0 || !svc->accounts().user(QString::number(target)) || people->isBlocked(target, me))
                return answer;
            // The channel name forms the key, for example allow_mobile, and it is the target's
            // setting that counts, not the caller's. A missing setting isn't true and so refuses.
            if (people->settingsOf(target)[("allow_" + channel).toStdString()] != Json(true))
                return answer;
            const QString proof = freshProof();
            // The proof is stored with caller and target, so it doesn't work for another user or
            // another person.
            people->proofs.insert({me, target, proof});
            return Json{{"user", personJson(*svc, target)}, {"add_proof", proof.toStdString()}, {"channel", channel.toStdString()}};
        },
        user);

    service.on(
        QStringLiteral("user@qel_chat_user_request"),
        [svc, people](const FakeRequest &r) -> Json {
            people->requests << r.body;
            const std::int64_t owner = callerOf(r);
            const std::int64_t peer = intOf(r.body, "peer_id");
            const QString proof = textOf(r.body, "add_proof");
            // All three parts must match an entry made by resolve, so a request can't skip that
            // step.
            if (!people->proofs.count({owner, peer, proof}))
                throw FakeError(QStringLiteral("CHAT_ADD_PROOF_INVALID"), QStringLiteral("请重新打开添加入口"), 403);
            // Already friends, or the other side asked first: that record is the answer.
            if (Json *existing = people->contactOf(owner, peer);
                existing && (intOf(*existing, "status") == 1 ||
                             (intOf(*existing, "status") == 0 && jsonField(*existing, "incoming") == Json(true))))
                return *existing;
            // Reached when there is no contact yet or the record is neither a friendship nor
            // waiting for the caller's answer, such as the caller's own pending request, which is
            // replaced below.
            const Json person = personJson(*svc, peer);
            const std::int64_t now = QDateTime::currentSecsSinceEpoch();
            // The peer's setting decides: with approval required the contact starts with status 0,
            // otherwise it is a friendship with status 1 at once and gets an accepted_at.
            const bool approve = people->settingsOf(peer)["require_approval"] == Json(true);
            // For owner 10001 with 2 contacts this gives 900000 + 2 + 1 * 1000 = 901002.
            const std::int64_t id = 900'000 + std::int64_t(people->contacts[owner].size()) + owner % 1000 * 1000;
            Json contact{{"id", id},
                         {"peer_id", peer},
                         {"name", person["name"]},
                         {"remark", nullptr},
                         {"avatar", person["avatar"]},
                         {"incoming", false},
                         {"room_id", nullptr},
                         {"source", "request"},
                         {"status", approve ? 0 : 1},
                         {"request_version", 1},
                         {"channel", "account"},
                         {"verification_message", textOf(r.body, "verification_message").toStdString()},
                         {"requested_at", now},
                         {"expired", false},
                         {"blocked_by_me", false}};
            if (!approve)
                contact["accepted_at"] = now;
            // Removes the earlier record for this peer before adding the new one, so the list
            // holds one contact for each person.
            std::erase_if(people->contacts[owner], [peer](const Json &c) { return intOf(c, "peer_id") == peer; });
            people->contacts[owner].push_back(contact);
            // The proof is used up here, so another new request needs a fresh resolve. The early
            // return for an existing contact doesn't reach this line and leaves it in place.
            people->proofs.erase({owner, peer, proof});
            people->publish(owner);
            return contact;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_remark"),
        [people](const FakeRequest &r) {
            Json *contact = people->contactById(callerOf(r), intOf(r.body, "contact_id"));
            if (!contact)
                throw FakeError(QStringLiteral("CHAT_CONTACT_NOT_FOUND"), QStringLiteral("联系人不存在"));
            // An empty remark is stored as null, which is how a remark is cleared and how a new
            // contact starts.
            const QString remark = textOf(r.body, "remark");
            (*contact)["remark"] = remark.isEmpty() ? Json(nullptr) : Json(remark.toStdString());
            // Copied before publish, so the answer no longer depends on the pointer into the
            // contact list.
            const Json answer = *contact;
            people->publish(callerOf(r));
            return answer;
        },
        user);
    service.on(
        QStringLiteral("user@qel_chat_user_unfriend"),
        [people](const FakeRequest &r) {
            auto &list = people->contacts[callerOf(r)];
            const std::int64_t id = intOf(r.body, "contact_id");
            // erase_if removes nothing for an unknown id, so an unchanged size is the sign that
            // the contact wasn't there; the error then comes before anything is published.
            const auto before = list.size();
            // Only the caller's list loses the entry; the other person's contacts aren't changed
            // here.
            std::erase_if(list, [id](const Json &c) { return intOf(c, "id") == id; });
            if (list.size() == before)
                throw FakeError(QStringLiteral("CHAT_CONTACT_NOT_FOUND"), QStringLiteral("联系人不存在"));
            people->publish(callerOf(r));
            return Json{{"contact_id", id}};
        },
        user);
}

} // namespace velmora::fake
