#pragma once

// The room directory and the contact lists of the signed-in account, as mirrored from the
// chat store's caches.

#include "data/chat_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velmora {

// A user's name and avatar as the chat directory knows them.
struct Person {
    QString name;
    QString avatar; // URL, may be empty
    Json toJson() const;
    bool operator==(const Person &) const = default;
};

struct RoomDirectory {
    QList<Room> rooms; // in the order of sortRooms
    QHash<qint64, Person> people;
    bool operator==(const RoomDirectory &) const = default;
};

// Friends sorted by display name; friend requests, incoming and outgoing, as stored.
struct ContactsState {
    QList<Contact> contacts;
    QList<Contact> requests;
    bool operator==(const ContactsState &) const = default;
};

// An incoming request that may still be answered: status 0, not expired, not blocked.
bool isPendingRequest(const Contact &contact);
inline bool isGroup(const Room &room)
{
    return room.kind == QLatin1String("group");
}

// Pinned rooms first, earliest pin first; otherwise the stored order.
QList<Room> sortRooms(QList<Room> rooms);
// The first list sorted by lower-case display name (UTF-16 code units), the second as it
// is. FormatException "Incomplete contacts" with fewer than two lists.
ContactsState splitContacts(const QList<QList<Contact>> &lists);
// How a friend request was made, in the app's language ("通过账号搜索" / "By account", …).
QString channelLabel(const QString &channel, bool chinese);
QString channelLabel(const QString &channel);

// The cache rows' JSON: none when the value has the wrong shape.
std::optional<RoomDirectory> decodeDirectory(const Json &value);
std::optional<QList<QList<Contact>>> decodeContacts(const Json &value);

} // namespace velmora
