#include "pages/group_manage_page/group_manage_rules.h"

#include "l10n/localized_pick.h"
#include "state/group_details.h"

namespace velmora::group_manage {

bool isOwner(const QString &role)
{
    return role == QLatin1String("owner");
}

bool isAdmin(const QString &role)
{
    return role == QLatin1String("admin");
}

QList<GroupMember> candidates(const GroupDetails &group, qint64 viewerId)
{
    QList<GroupMember> out;
    for (const GroupMember &m : group.members)
        if (m.id != viewerId)
            out.push_back(m);
    return out;
}

int adminCount(const QList<GroupMember> &members)
{
    int n = 0;
    for (const GroupMember &m : members)
        n += isAdmin(m.role) ? 1 : 0;
    return n;
}

QString memberName(const GroupMember &member, const QHash<qint64, Contact> &friends, const GroupDetails &group)
{
    const QString name = displayNameFor(member.id, friends, member.name, &group);
    return name.trimmed().isEmpty() ? localizedPick("成员", "Member") : name;
}

QList<GroupMember> filterMembers(const QList<GroupMember> &members, const QString &query,
                                 const QHash<qint64, Contact> &friends, const GroupDetails &group)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return members;
    QList<GroupMember> out;
    for (const GroupMember &m : members)
        if (memberName(m, friends, group).toLower().contains(needle))
            out.push_back(m);
    return out;
}

QString roleLabel(const GroupMember &member)
{
    QString label = isOwner(member.role)   ? localizedPick("群主", "Owner")
                    : isAdmin(member.role) ? localizedPick("群管理员", "Admin")
                                           : localizedPick("普通成员", "Member");
    if (member.silenced)
        label += QStringLiteral(" · ") + localizedPick("已禁言", "Muted");
    return label;
}

std::optional<QString> silenceRefusal(const QString &viewerRole, const GroupMember &member)
{
    if (isOwner(member.role))
        return localizedPick("不能禁言群主", "The owner cannot be muted");
    const bool allowed = isAdmin(member.role) ? isOwner(viewerRole) : isOwner(viewerRole) || isAdmin(viewerRole);
    if (allowed)
        return std::nullopt;
    // An ordinary viewer is told the same as an admin trying an admin: only the owner can.
    return localizedPick("只有群主可以禁言群管理员", "Only the owner can mute an admin");
}

std::optional<QString> adminRefusal(const GroupMember &member, int admins)
{
    if (isAdmin(member.role) || admins < kMaxAdmins)
        return std::nullopt;
    return localizedPick("最多 3 位群管理员", "At most 3 admins");
}

QString adminCountText(int admins)
{
    return QString::number(admins) + QStringLiteral("/") + QString::number(kMaxAdmins);
}

QString jobTitle(MemberJob job)
{
    switch (job) {
    case MemberJob::Transfer:
        return localizedPick("选择新群主", "Choose the new owner");
    case MemberJob::Admin:
        return localizedPick("群管理员", "Admins");
    case MemberJob::Silence:
        break;
    }
    return localizedPick("成员禁言", "Mute a member");
}

QString jobNote(MemberJob job)
{
    switch (job) {
    case MemberJob::Transfer:
        return localizedPick("点一位成员。确认后对方成为群主，你变为普通成员。",
                             "Tap a member. After you confirm, they become the owner.");
    case MemberJob::Admin:
        return localizedPick("群管理员可以修改群名称、发布群公告、撤回普通成员的消息、禁言、移出普通成员和确认入群申请，最多 3 位。",
                             "Admins can rename the group, publish announcements, recall members' messages, mute and "
                             "remove members, and approve join requests. Up to 3.");
    case MemberJob::Silence:
        break;
    }
    return localizedPick("群主可以禁言管理员和普通成员。管理员只能禁言普通成员。",
                         "The owner can mute admins and members. An admin can mute ordinary members.");
}

QString emptyText(bool anyCandidates)
{
    return anyCandidates ? localizedPick("没有匹配的结果", "No matches") : localizedPick("群里还没有其他成员", "No other members");
}

QString transferMessage(const QString &name)
{
    return localizedPick(QStringLiteral("确定选择 ") + name + QStringLiteral(" 为新群主？你将自动放弃群主身份。"),
                         QStringLiteral("Make ") + name + QStringLiteral(" the owner? You will no longer be the owner."));
}

QString invitedBy(const QString &inviterName)
{
    return localizedPick(inviterName + QStringLiteral(" 邀请"), QStringLiteral("Invited by ") + inviterName);
}

} // namespace velmora::group_manage
