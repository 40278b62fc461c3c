#pragma once

// The people of the chat directory, as far as the personal-data state reads them.

#include <QHash>
#include <QString>
#include <optional>

namespace velmora {

// A user's name and avatar as the chat directory knows them; either may be absent.
struct Person {
    std::optional<QString> name;
    std::optional<QString> avatar;
    bool operator==(const Person &) const = default;
};

struct RoomDirectory {
    // User id to person.
    QHash<qint64, Person> people;
    bool operator==(const RoomDirectory &) const = default;
};

} // namespace velmora
