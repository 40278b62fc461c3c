/*
 * Answers incoming friend requests and lets calling code script new or renewed ones. Contact
 * records belong to FakePeople, kept per owner; the respond handler and resend change them in
 * place, ask replaces them, and each then publishes the owner. Accepting also makes a room, which
 * has to be written to several places so that they agree. Every request carries a version that
 * rises when it is answered or renewed, which ties an answer to the state the client last saw.
 */
#include "handlers_contacts.h"

#include "fake_people.h"
#include "fake_service.h"
#include "handlers_chat_list.h"
#include "handlers_conversation.h"
#include "handlers_repository.h"

#include <QDateTime>

namespace velmora::fake {

namespace {

std::int64_t intOf(const Json &object, const char *key)
{
    return jsonInt(jsonField(object, key));
}

// Status 0 means undecided. The respond handler stores 1 for accepted or 2 for declined, so a
// request passes here only until its first answer.
bool pending(const Json &c)
{
    return jsonField(c, "incoming") == Json(true) && intOf(c, "status") == 0 && jsonField(c, "expired") != Json(true);
}

// Title, avatar and peer are copied from the contact, so later changes to the contact do not reach
// the room. The kind is empty rather than "group", which also keeps saveDemoGroups from marking
// it.
Json friendRoom(std::int64_t id, const Json &contact)
{
    return Json{{"id", id},
                {"kind", ""},
                {"title", jsonText(jsonField(contact, "name")).toStdString()},
                {"peer_id", intOf(contact, "peer_id")},
                {"avatar", jsonText(jsonField(contact, "avatar")).toStdString()},
                {"pinned_at", nullptr},
                {"muted", false},
                {"member_count", 2},
                {"faces", Json::array()},
                {"role", ""},
                {"saved", false},
                {"pending_invites", 0},
                {"read_message_id", 0},
                {"peer_read_message_id", nullptr},
                {"members_at", 0},
                {"interaction_epoch", 1},
                {"blocked_by_me", false},
                {"business", Json::object()}};
}

} // namespace

FakeContacts &FakeContacts::of(FakeService &service)
{
    return addOnOf<FakeContacts>(service, [&] { return new FakeContacts(service); });
}

FakeContacts::FakeContacts(FakeService &service) : QObject(&service), m_service(service)
{
    // The handler keeps this pointer and "this" for as long as it stays registered, so both
    // objects must outlive its last call.
    FakePeople *people = &FakePeople::of(service);
    service.on(
        QStringLiteral("user@qel_chat_user_respond"),
        [this, people](const FakeRequest &r) -> Json {
            // Recorded before any check, so refused answers are listed too.
            responses << r.body;
            const std::int64_t owner = r.userId.toLongLong();
            Json *contact = people->contactById(owner, intOf(r.body, "contact_id"));
            if (!contact)
                throw FakeError(QStringLiteral("CHAT_CONTACT_NOT_FOUND"), QStringLiteral("好友申请不存在"), 404);
            // Runs before the version check: a repeated answer gets 403 here, although its version
            // is outdated as well, and cannot make a second room.
            if (!pending(*contact) || people->isBlocked(owner, intOf(*contact, "peer_id")))
                throw FakeError(QStringLiteral("CHAT_CONTACT_RESPONSE_FORBIDDEN"), QStringLiteral("该申请已处理"), 403);
            // A request from ask has version 1; after one resend it has 2, so an answer still
            // carrying 1 gets 409 and changes nothing.
            if (jsonField(r.body, "request_version") != jsonField(*contact, "request_version"))
                throw FakeError(QStringLiteral("CHAT_CONTACT_RESPONSE_FORBIDDEN"), QStringLiteral("申请已更新，请刷新"), 409);
            // Anything but a JSON true declines.
            const bool accept = jsonField(r.body, "accept") == Json(true);
            const std::int64_t now = QDateTime::currentSecsSinceEpoch();
            (*contact)["status"] = accept ? 1 : 2;
            (*contact)["request_version"] = intOf(*contact, "request_version") + 1;
            const std::int64_t peer = intOf(*contact, "peer_id");
            if (accept) {
                const std::int64_t room = m_nextRoom++;
                (*contact)["accepted_at"] = now;
                (*contact)["room_id"] = room;
                people->addRoom(owner, friendRoom(room, *contact));
                FakeDirectory &directory = FakeDirectory::of(m_service);
                // The snapshot holds a single owner's directory; when it is someone else's or not
                // yet an object, the room goes to FakePeople only.
                if (directory.owner == owner && directory.snapshot.is_object())
                    directory.snapshot["directory"]["rooms"].push_back(friendRoom(room, *contact));
                // The asker's own copy: their request was accepted.
                if (Json *theirs = people->contactOf(peer, owner)) {
                    (*theirs)["status"] = 1;
                    (*theirs)["accepted_at"] = now;
                    (*theirs)["room_id"] = room;
                }
            }
            // Copied after the updates, so it shows the new status, version and room. The edits
            // below touch the copy alone; the stored contact keeps its version.
            Json answer = *contact;
            answer["blocked_by_me"] = false;
            people->publish(owner);
            if (answerWithoutVersion)
                answer.erase("request_version");
            return answer;
        },
        true);
}

// Reopens a request under its old id with the next version, so 3 becomes 4 and answers to 3 are
// refused. An unknown id changes and publishes nothing.
void FakeContacts::resend(std::int64_t owner, std::int64_t contactId)
{
    FakePeople &people = FakePeople::of(m_service);
    Json *contact = people.contactById(owner, contactId);
    if (!contact)
        return;
    (*contact)["status"] = 0;
    (*contact)["expired"] = false;
    (*contact)["request_version"] = intOf(*contact, "request_version") + 1;
    (*contact)["requested_at"] = QDateTime::currentSecsSinceEpoch();
    people.publish(owner);
}

// Puts a pending request from one user into the owner's contacts and returns its id, which resend
// accepts. An unknown sender gets an empty name.
std::int64_t FakeContacts::ask(std::int64_t owner, std::int64_t from, const QString &message)
{
    FakePeople &people = FakePeople::of(m_service);
    FakeAccounts::User *user = m_service.accounts().user(QString::number(from));
    const std::int64_t id = m_nextRequest++;
    // Any earlier contact with this sender goes first, even an accepted one, so the owner holds
    // one record per peer and lookups by peer stay unambiguous.
    std::erase_if(people.contacts[owner], [from](const Json &c) { return intOf(c, "peer_id") == from; });
    people.contacts[owner].push_back(Json{{"id", id},
                                          {"peer_id", from},
                                          {"name", user ? user->name.toStdString() : std::string()},
                                          {"remark", nullptr},
                                          {"avatar", ""},
                                          {"incoming", true},
                                          {"room_id", nullptr},
                                          {"source", "request"},
                                          {"status", 0},
                                          {"request_version", 1},
                                          {"channel", "account"},
                                          {"verification_message", message.toStdString()},
                                          {"requested_at", QDateTime::currentSecsSinceEpoch()},
                                          {"expired", false},
                                          {"blocked_by_me", false}});
    people.publish(owner);
    return id;
}

// Marks groups as saved in place: the big group, and one in every fifty list rooms, at
// kFirstListRoom + 5, + 55, + 105 and so on.
void saveDemoGroups(Json &rooms)
{
    for (Json &room : rooms) {
        const std::int64_t id = intOf(room, "id");
        if (jsonText(jsonField(room, "kind")) == QLatin1String("group") &&
            (id == kBigGroupRoom || (id >= kFirstListRoom && (id - kFirstListRoom) % 50 == 5)))
            room["saved"] = true;
    }
}

void registerContactHandlers(FakeService &service)
{
    // Called for its side effect: constructing the object is what installs the respond handler.
    FakeContacts::of(service);
}

} // namespace velmora::fake
