#pragma once

// What the person page shows, derived at every change from what it watches: the relation,
// the header's lines, the one section below it and the menu.

#include "data/chat_models.h"
#include "kestrio_ui/choice_value.h"
#include "state/room_directory.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora::person {

// What the page was opened with, and what it watches.
struct Inputs {
    qint64 userId = 0;
    QString name;
    QString avatar;
    QString signature;
    QString addProof;
    std::optional<qint64> cardMessageId;
    std::optional<GroupDetails> group;
    std::vector<std::pair<QString, bool>> actions; // label, danger
    // Watched; none while the provider has no value.
    std::optional<ContactsState> contacts;
    std::optional<qint64> me;
    std::optional<Person> person;
    std::optional<bool> blockedByPrivacy;
    QString fetchedSignature;
};

enum class Section { Friend, Blocked, Add, None };

// Menu entry values: the fixed entries by name, an opener's action as "action:" and its index.
inline constexpr const char *kReport = "report";
inline constexpr const char *kBlock = "block";
inline constexpr const char *kShare = "share";
inline constexpr const char *kRemark = "remark";
inline constexpr const char *kDelete = "delete";

struct View {
    std::optional<Contact> contact;
    bool requestPending = false;
    bool self = false;
    std::optional<GroupMember> member;
    QString displayName;
    QString ownName;
    QString roleBadge;
    QString avatarUrl;
    bool blocked = false;
    bool isFriend = false;
    QString signature;
    // "昵称：…" and "群昵称：…", empty when not shown.
    QString nicknameLine;
    QString groupNicknameLine;
    Section section = Section::None;
    // The add button: its label, and whether a proof can be had at all.
    QString addLabel;
    bool addPossible = false;
    QList<ChoiceValue> menu;
};

View derive(const Inputs &in, bool chinese);

// The request body that resolves an add proof when the opener has none: the card channel
// when opened from a card message, else the group channel.
Json resolveBody(const Inputs &in);

// "yyyy-MM-dd" of Unix seconds in local time.
QString addedOn(qint64 seconds);

} // namespace velmora::person
