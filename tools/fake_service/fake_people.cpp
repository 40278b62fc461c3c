/*
 * Holds each owner's contacts, blocks, settings and directory in memory and builds the snapshot
 * that carries them to a client. Editing these maps sends nothing by itself: publish() has to be
 * called afterwards, and it joins the stored directory with contactLists(), lets snapshotParts add
 * to the result and queues it on FakeSync. Whether a peer is blocked is worked out from blocks
 * each time through isBlocked(), so contacts and rooms need no update when a block changes.
 */
#include "fake_people.h"

#include "fake_auth.h"
#include "fake_service.h"
#include "fake_sync.h"

#include <QDateTime>
#include <algorithm>

namespace velmora::fake {

namespace {

std::int64_t intOf(const Json &object, const char *key)
{
    return jsonInt(jsonField(object, key));
}

} // namespace

FakePeople &FakePeople::of(FakeService &service)
{
    return addOnOf<FakePeople>(service, [&] { return new FakePeople(service); });
}

FakePeople::FakePeople(FakeService &service) : QObject(&service), m_service(service) {}

Json &FakePeople::settingsOf(std::int64_t owner)
{
    auto it = m_settings.find(owner);
    if (it == m_settings.end()) {
        // Looked up only when the settings are first made, so a mobile number bound later does not
        // change mobile_available by itself.
        const FakeAuthAccount *account = fakeAuth(m_service).byAccount(QString::number(owner));
        const bool mobile = account && !account->mobile.isEmpty();
        it = m_settings
                 .emplace(owner, Json{{"version", 1},
                                      {"require_approval", true},
                                      {"allow_account", true},
                                      {"allow_group", true},
                                      {"allow_mobile", false},
                                      {"allow_qr", true},
                                      {"allow_card", true},
                                      {"mobile_available", mobile},
                                      {"mobile_reason", mobile ? "" : "请先验证并绑定手机号"},
                                      {"mobile_bind_supported", true}})
                 .first;
    }
    // Counted again on every call because blocks is public and can change between calls.
    it->second["blocked_count"] = static_cast<std::int64_t>(blocks[owner].size());
    return it->second;
}

// Blocking is one-way: this looks only in the owner's own list, and an owner without an entry
// blocks nobody.
bool FakePeople::isBlocked(std::int64_t owner, std::int64_t peer) const
{
    const auto it = blocks.find(owner);
    if (it == blocks.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(), [peer](const Json &b) { return intOf(b, "peer_id") == peer; });
}

Json FakePeople::contactLists(std::int64_t owner) const
{
    Json friends = Json::array();
    Json pending = Json::array();
    // Each contact is taken by value, so the blocked_by_me flag goes into the answer and not into
    // the stored contact.
    if (const auto it = contacts.find(owner); it != contacts.end())
        for (Json c : it->second) {
            c["blocked_by_me"] = isBlocked(owner, intOf(c, "peer_id"));
            (intOf(c, "status") == 1 ? friends : pending).push_back(std::move(c));
        }
    return Json::array({friends, pending});
}

// The pointer leads into the owner's vector, so adding or removing contacts can invalidate it. It
// is null when the owner has no contact with that id.
Json *FakePeople::contactById(std::int64_t owner, std::int64_t contactId)
{
    for (Json &c : contacts[owner])
        if (intOf(c, "id") == contactId)
            return &c;
    return nullptr;
}

Json *FakePeople::contactOf(std::int64_t owner, std::int64_t peer)
{
    for (Json &c : contacts[owner])
        if (intOf(c, "peer_id") == peer)
            return &c;
    return nullptr;
}

// Replaces the owner's whole directory, including rooms added earlier with addRoom().
void FakePeople::setDirectory(std::int64_t owner, Json rooms, Json people, Json groups)
{
    m_directories[owner] = Json{{"rooms", std::move(rooms)}, {"people", std::move(people)}, {"groups", std::move(groups)}};
}

void FakePeople::addRoom(std::int64_t owner, Json room)
{
    auto it = m_directories.find(owner);
    if (it == m_directories.end())
        it = m_directories
                 .emplace(owner, Json{{"rooms", Json::array()}, {"people", Json::object()}, {"groups", Json::object()}})
                 .first;
    it->second["rooms"].push_back(std::move(room));
}

std::int64_t FakePeople::publish(std::int64_t owner, std::int64_t atLeast)
{
    // One counter serves all owners. From version 4, a call with atLeast 0 gives 5 and one with
    // atLeast 10 gives 10, after which the next is 11.
    m_version = std::max(m_version + 1, atLeast);
    Json directory = m_directories.count(owner) ? m_directories[owner] : Json{{"rooms", Json::array()},
                                                                                {"people", Json::object()},
                                                                                {"groups", Json::object()}};
    Json rooms = directory["rooms"];
    // Works on a copy, so the flag is fresh in each snapshot and the stored directory stays as it
    // was set. Rooms without an integer peer_id get no flag.
    for (Json &room : rooms)
        if (room["peer_id"].is_number_integer())
            room["blocked_by_me"] = isBlocked(owner, room["peer_id"].get<std::int64_t>());
    FakeSync &sync = FakeSync::of(m_service);
    Json snapshot{{"type", "chat_directory_snapshot"},
                  {"version", m_version},
                  {"directory", {{"rooms", rooms}, {"people", directory["people"]}}},
                  {"contacts", contactLists(owner)},
                  {"groups", directory["groups"]}};
    // The parts must run before queue(), which takes the snapshot by move.
    for (const auto &part : snapshotParts)
        part(owner, snapshot);
    // A snapshot is its owner's alone: another account signed in on the same fake never takes it.
    sync.queue(std::move(snapshot), QString::number(owner));
    if (sync.streaming)
        sync.pushNext();
    return m_version;
}

} // namespace velmora::fake
