#pragma once

// The people side of the fake service: each user's contacts and friend requests, their
// friend-privacy settings and block list, the add proofs it issued, the contact cards it
// stored, and the directory snapshot it pushes again (with a newer version) after each change.
//
//   FakePeople &people = FakePeople::of(service);
//   people.setDirectory(7, rooms, peopleJson, groups);  // what the snapshots carry
//   people.publish(7);                                  // queue a newer snapshot
//   people.blockPageSize = 2;        // block list pages of two
//   people.repeatBlockCursor = true; // every page answers the same cursor
//   people.failShareCardAt = 2;      // the second card sent from now is refused

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace velmora::fake {

class FakeService;

class FakePeople : public QObject {
    Q_OBJECT
public:
    static FakePeople &of(FakeService &service);

    // owner -> contact objects: friends (status 1) and requests, as `Contact` JSON.
    std::map<std::int64_t, std::vector<Json>> contacts;
    // owner -> block entries {peer_id, name, avatar, remark?, created_at}, newest first.
    std::map<std::int64_t, std::vector<Json>> blocks;
    // Issued add proofs: (requester, target, proof).
    std::set<std::tuple<std::int64_t, std::int64_t, QString>> proofs;
    // Stored contact-card messages: message id -> the person on the card.
    std::map<std::int64_t, std::int64_t> cards;

    // Controls
    int blockPageSize = 20;
    bool repeatBlockCursor = false;
    int failShareCardAt = 0;
    // Records: bodies as received.
    QList<Json> updates;
    QList<Json> blockRequests;
    QList<Json> shareCards;
    QList<Json> requests;
    std::int64_t nextMessage = 700'000; // ids of stored card messages
    // Further parts of every snapshot, each given the owner and the snapshot to add to.
    std::vector<std::function<void(std::int64_t, Json &)>> snapshotParts;

    // The user's settings, made with the defaults on first use.
    Json &settingsOf(std::int64_t owner);
    bool isBlocked(std::int64_t owner, std::int64_t peer) const;
    // [[friends], [requests]] of the owner.
    Json contactLists(std::int64_t owner) const;
    Json *contactById(std::int64_t owner, std::int64_t contactId);
    Json *contactOf(std::int64_t owner, std::int64_t peer);
    // What the owner's snapshots carry besides the contacts.
    void setDirectory(std::int64_t owner, Json rooms, Json people, Json groups = Json::object());
    // A room that the owner's next snapshots carry too (a new friend's one-to-one room).
    void addRoom(std::int64_t owner, Json room);
    // Queues the owner's directory snapshot (for the owner's links alone) with the current
    // contacts and blocks, at a version above every earlier one (and at least `atLeast`), and
    // pushes it when the sync streams.
    std::int64_t publish(std::int64_t owner, std::int64_t atLeast = 0);

private:
    explicit FakePeople(FakeService &service);
    FakeService &m_service;
    std::map<std::int64_t, Json> m_settings;
    std::map<std::int64_t, Json> m_directories; // owner -> {rooms, people, groups}
    std::int64_t m_version = 0;
};

// The privacy operations ("privacy@qel_chat_privacy_" + settings, update, person, blocks,
// block, share_card, resolve) and the friend request, remark and removal.
void registerPeopleHandlers(FakeService &service);

} // namespace velmora::fake
