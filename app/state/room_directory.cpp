/*
 * Sorts and labels the account's rooms and contacts, and decodes their cached JSON into the types
 * the state layer holds. The decoders are strict about shape: one entry of the wrong kind makes
 * the whole value count as absent, so a caller gets a complete directory or none. The functions
 * keep no state and work on copies or new values.
 */
#include "state/room_directory.h"

#include "core/api/format_exception.h"

#include <algorithm>

namespace velmora {

Json Person::toJson() const
{
    return Json{{"name", name.toStdString()}, {"avatar", avatar.toStdString()}};
}

bool isPendingRequest(const Contact &contact)
{
    return contact.incoming && contact.status == 0 && !contact.expired && !contact.blockedByMe;
}

QList<Room> sortRooms(QList<Room> rooms)
{
    // The stable sort keeps the stored order wherever neither room goes first. Rooms A (unpinned),
    // B (pinned at 200), C (unpinned), D (pinned at 100) come out as D, B, A, C.
    std::stable_sort(rooms.begin(), rooms.end(), [](const Room &a, const Room &b) {
        if (a.pinnedAt.has_value() != b.pinnedAt.has_value())
            return a.pinnedAt.has_value();
        // Here both rooms are pinned or both are not; for two unpinned ones this is false either
        // way round, which makes them equal.
        return a.pinnedAt && *a.pinnedAt < *b.pinnedAt;
    });
    return rooms;
}

ContactsState splitContacts(const QList<QList<Contact>> &lists)
{
    if (lists.size() < 2)
        throw FormatException(QStringLiteral("Incomplete contacts"));
    // Only the first two lists are used; further ones are ignored. The position alone tells
    // friends from requests.
    ContactsState state{lists[0], lists[1]};
    std::stable_sort(state.contacts.begin(), state.contacts.end(), [](const Contact &a, const Contact &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return state;
}

QString channelLabel(const QString &channel, bool chinese)
{
    struct Label {
        const char *channel;
        const char *zh;
        const char *en;
    };
    static const Label labels[] = {
        {"account", "通过账号搜索", "By account"}, {"group", "通过共同群聊", "From a group"},
        {"mobile", "通过手机号", "By phone number"}, {"qr", "通过二维码", "By QR code"},
        {"card", "通过名片", "From a contact card"},
    };
    for (const Label &label : labels)
        if (channel == QLatin1String(label.channel))
            return QString::fromUtf8(chinese ? label.zh : label.en);
    // Reached for a channel that is not in the table, an empty one included.
    return chinese ? QStringLiteral("历史添加") : QStringLiteral("Earlier request");
}

std::optional<RoomDirectory> decodeDirectory(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json &people = jsonField(value, "people");
    const Json &rooms = jsonField(value, "rooms");
    if (!people.is_object() || !rooms.is_array())
        return std::nullopt;
    RoomDirectory directory;
    for (const Json &room : rooms) {
        if (!room.is_object())
            return std::nullopt;
        directory.rooms.append(Room::fromJson(room));
    }
    for (auto it = people.begin(); it != people.end(); ++it) {
        bool ok = false;
        // JSON object keys are text, so the id is parsed back from it; a key such as "abc" clears
        // `ok` and rejects the whole directory.
        const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
        if (!ok || !it.value().is_object())
            return std::nullopt;
        directory.people.insert(
            id, Person{jsonText(jsonField(it.value(), "name")), jsonText(jsonField(it.value(), "avatar"))});
    }
    return directory;
}

std::optional<QList<QList<Contact>>> decodeContacts(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<QList<Contact>> lists;
    for (const Json &list : value) {
        // An inner list may be empty, but one that is not an array discards the lists already
        // read. The number of lists is left to splitContacts to check.
        if (!list.is_array())
            return std::nullopt;
        QList<Contact> contacts;
        for (const Json &contact : list) {
            if (!contact.is_object())
                return std::nullopt;
            contacts.append(Contact::fromJson(contact));
        }
        lists.append(std::move(contacts));
    }
    return lists;
}

} // namespace velmora
