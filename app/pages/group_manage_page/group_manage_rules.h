#pragma once

// What the group management pages decide: who may change what for whom, how members are
// named, found and labelled, and the texts that depend on the job.

#include "data/chat_models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velmora::group_manage {

// What the member list is opened for, in the order the pages name them.
enum class MemberJob { Transfer = 0, Admin = 1, Silence = 2 };

inline constexpr int kMaxAdmins = 3;

bool isOwner(const QString &role);
bool isAdmin(const QString &role);

// The group's members without the viewer, in stored order.
QList<GroupMember> candidates(const GroupDetails &group, qint64 viewerId);
// Candidates whose role is "admin".
int adminCount(const QList<GroupMember> &members);

// The remark, else the group nickname, else the name; "成员" / "Member" when that is blank.
QString memberName(const GroupMember &member, const QHash<qint64, Contact> &friends, const GroupDetails &group);
// The candidates whose shown name contains the trimmed query, case ignored; all of them for a
// blank query.
QList<GroupMember> filterMembers(const QList<GroupMember> &members, const QString &query,
                                 const QHash<qint64, Contact> &friends, const GroupDetails &group);

// "群主" / "群管理员" / "普通成员", with " · 已禁言" for a silenced member.
QString roleLabel(const GroupMember &member);

// None when the tap may send the change; else the toast that says why not.
std::optional<QString> silenceRefusal(const QString &viewerRole, const GroupMember &member);
std::optional<QString> adminRefusal(const GroupMember &member, int admins);

// "2/3".
QString adminCountText(int admins);
QString jobTitle(MemberJob job);
QString jobNote(MemberJob job);
// "群里还没有其他成员" without candidates, "没有匹配的结果" when the query leaves none.
QString emptyText(bool anyCandidates);
QString transferMessage(const QString &name);

// The inviter line of a join request: "<name> 邀请" / "Invited by <name>".
QString invitedBy(const QString &inviterName);

} // namespace velmora::group_manage
