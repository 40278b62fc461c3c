#pragma once

// Who wrote what, as a conversation shows it: display names, avatars, the "@" trigger and the
// choices of the mention picker.

#include "state/group_details.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace velmora {

struct Contact;
struct GroupDetails;
struct Room;
struct Person;

// An "@" was just typed before the cursor: the text grew, it holds more "@" than before and
// the character before the cursor is "@". Deleting or moving the cursor never triggers.
bool mentionTyped(const QString &previous, const QString &text, int cursor);

struct MentionChoice {
    QString label; // the text to insert
    qint64 userId = 0; // 0 for "All"
    QString avatar;
    bool everyone = false;
    bool operator==(const MentionChoice &) const = default;
};
// "All" first for owners and admins, then every member but me, in member order.
std::vector<MentionChoice> mentionChoices(const GroupDetails &group, qint64 me, bool zh);
// The stand-in for group details that could not be loaded: no members.
GroupDetails substituteGroup(const Room &room);

} // namespace velmora
