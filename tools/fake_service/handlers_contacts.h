#pragma once

// Answers to friend requests, and what the other side can do meanwhile. An accepted request
// becomes a friend with a one-to-one room; every answer queues a newer directory snapshot.
//
//   FakeContacts &contacts = FakeContacts::of(service);
//   contacts.answerWithoutVersion = true;    // answers carry no "request_version"
//   contacts.resend(7, 901);                 // the other side asks again (version + 1)
//   contacts.ask(7, 9, "我是楼下的邻居");     // another user asks to be friends

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

namespace velmora::fake {

class FakeService;

inline constexpr std::int64_t kFirstFriendRoom = 61'000;

class FakeContacts : public QObject {
    Q_OBJECT
public:
    static FakeContacts &of(FakeService &service);

    bool answerWithoutVersion = false;
    QList<Json> responses; // bodies of "user@qel_chat_user_respond", as received

    // The owner's request `contactId` asked again by its sender: status 0, version + 1, now.
    void resend(std::int64_t owner, std::int64_t contactId);
    // A new incoming request from `from` to `owner`; answers its id.
    std::int64_t ask(std::int64_t owner, std::int64_t from, const QString &message = {});

private:
    explicit FakeContacts(FakeService &service);
    FakeService &m_service;
    std::int64_t m_nextRoom = kFirstFriendRoom;
    std::int64_t m_nextRequest = 960'000;
};

void registerContactHandlers(FakeService &service);

// The demo's saved groups among `rooms`: the owners' group and every tenth group of the list.
void saveDemoGroups(Json &rooms);

} // namespace velmora::fake
