#pragma once

// What the chat information page shows of one room, and what a viewer may do to a member of
// a group: pure functions of the directory, the contacts and the group's details.

#include "data/chat_models.h"
#include "ui/prompts.h"

#include <QHash>

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

// One row of the page.
struct InfoRowValue {
    Q_GADGET
    QML_VALUE_TYPE(infoRowValue)
    Q_PROPERTY(QString key MEMBER key)
    // The kind as QML reads it ("row", "plain", "switch", "danger", "participant"): Qt 6.4's
    // bindings cannot read enum members of value types.
    Q_PROPERTY(QString kind READ kindName)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(bool on MEMBER on)
    Q_PROPERTY(bool tappable MEMBER tappable)
public:
    // Row: title, subtitle and a tappable value with a chevron; PlainValue: the value without
    // the tappable look; Switch; Danger: centred text in the error colour; Participant: the
    // chat partner with the avatar (icon is the picture, value the seed name).
    enum class Kind { Row, PlainValue, Switch, Danger, Participant };
    QString kindName() const;
    QString key;
    Kind kind = Kind::Row;
    QString title;
    QString subtitle;
    QString value;
    QString icon;
    QString badge;
    bool on = false;
    bool tappable = true;
    bool operator==(const InfoRowValue &) const = default;
};

struct InfoSectionValue {
    Q_GADGET
    QML_VALUE_TYPE(infoSectionValue)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(QList<velmora::InfoRowValue> rows MEMBER rows)
public:
    QString caption; // empty: a gap instead of a label
    QList<InfoRowValue> rows;
    bool operator==(const InfoSectionValue &) const = default;
};

// One tile of the member grid.
struct MemberTileValue {
    Q_GADGET
    QML_VALUE_TYPE(memberTileValue)
    Q_PROPERTY(QString kind READ kindName) // "member", "invite" or "remove"
    Q_PROPERTY(double userId READ userIdValue)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(QString caption MEMBER caption)
public:
    enum class Kind { Member, Invite, Remove };
    QString kindName() const;
    Kind kind = Kind::Member;
    qint64 userId = 0;
    QString name;
    QString avatar;
    QString caption;
    double userIdValue() const { return double(userId); }
    bool operator==(const MemberTileValue &) const = default;
};

namespace chat_info {

// How many members the grid shows until "All members" is tapped.
inline constexpr int kVisibleMembers = 18;

enum class RoomKind { Group, Self, Direct };
RoomKind roomKind(const Room &room);
// The friend whose room this is.
std::optional<Contact> roomContact(const Room &room, const QList<Contact> &friends);
// Friends by user id (the first of each), as displayNameFor takes them.
QHash<qint64, Contact> friendsById(const QList<Contact> &friends);

// "群聊详情（N）" for a group with loaded details, else "聊天详情".
QString pageTitle(const Room &room, const GroupDetails *details);

// The participant's subtitle: "昵称：" and the name when the friend's display name differs.
QString participantSubtitle(const std::optional<Contact> &contact);

// Whether the viewer may remove the member.
bool removableBy(const GroupDetails &details, qint64 viewerId, const GroupMember &member);
// What "99+" style the join-request badge shows; empty for no badge.
QString countBadge(qint64 count);

struct GroupSection {
    QList<MemberTileValue> tiles; // the visible members, the invite tile, the remove tile if any
    QString toggleText;           // "查看全部群成员（N）" / "收起"; empty up to 18 members
    QList<InfoSectionValue> sections; // the group rows, then "管理全群" for managers
};
GroupSection groupSection(const GroupDetails &details, qint64 viewerId, const QList<Contact> &friends, bool showAll);

struct MemberAction {
    enum class Kind { RemoveAdmin, MakeAdmin, Mute, Unmute, Transfer, Remove };
    Kind kind;
    bool danger = false;
    QString label;
    bool operator==(const MemberAction &) const = default;
};
// The actions of a member's tile, in menu order; none on the viewer's own tile.
QList<MemberAction> memberActions(qint64 viewerId, const GroupMember &member, const GroupDetails &details);

// The people-picker candidates: friends not in the group, and members the viewer may remove.
std::vector<PeopleCandidate> inviteCandidates(const GroupDetails &details, const QList<Contact> &friends);
std::vector<PeopleCandidate> removeCandidates(const GroupDetails &details, qint64 viewerId,
                                                 const QList<Contact> &friends);
// The picker's note: only when approval is on and the viewer cannot manage.
std::optional<QString> inviteNote(const GroupDetails &details);

struct InfoInputs {
    Room room;
    const GroupDetails *group = nullptr; // loaded details of a group room
    std::optional<Contact> contact;      // the room's friend
    QString myName;
};
// The sections below the head (and for one-to-one and own rooms, the head itself): the
// participant or the file-transfer notice, "我的聊天设置", "聊天记录与工具" and the leave button.
QList<InfoSectionValue> infoSections(const InfoInputs &in);

} // namespace chat_info
} // namespace velmora
