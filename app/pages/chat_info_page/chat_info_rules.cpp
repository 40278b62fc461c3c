/*
 * Turns a room, the friend list and a group's details into values ready to draw: member tiles,
 * captioned sections of rows, action menus and candidate lists for the people pickers. The
 * functions here keep no state between calls and change none of their inputs, so a caller gets
 * fresh content by calling again after the data changes. infoSections builds what depends on the
 * kind of room, while groupSection adds the tiles and rows that need group details. Permission to
 * remove or mute a member is decided in removableBy alone, which the tiles, the menu and the
 * removal list share.
 */
#include "pages/chat_info_page/chat_info_rules.h"

#include "l10n/localized_pick.h"
#include "state/group_details.h"

namespace velmora {

QString InfoRowValue::kindName() const
{
    // Each kind is listed and there is no default, so a compiler with switch warnings can point
    // out a kind added later. The last case breaks out to the final return, which gives every path
    // a value.
    switch (kind) {
    case Kind::Row:
        return QStringLiteral("row");
    case Kind::PlainValue:
        return QStringLiteral("plain");
    case Kind::Switch:
        return QStringLiteral("switch");
    case Kind::Danger:
        return QStringLiteral("danger");
    case Kind::Participant:
        break;
    }
    return QStringLiteral("participant");
}

QString MemberTileValue::kindName() const
{
    switch (kind) {
    case Kind::Member:
        return QStringLiteral("member");
    case Kind::Invite:
        return QStringLiteral("invite");
    case Kind::Remove:
        break;
    }
    return QStringLiteral("remove");
}

namespace chat_info {

namespace {

QString pick(const char *zh, const char *en)
{
    return localizedPick(zh, en);
}

// The key stays the same in each language and identifies the row, while the title is picked for
// the current language. Renaming a key therefore breaks whatever matches on it, even though
// nothing visible changes.
InfoRowValue row(const char *key, const char *zh, const char *en, QString value = {}, const char *icon = "")
{
    InfoRowValue r;
    r.key = QString::fromLatin1(key);
    r.title = pick(zh, en);
    r.value = std::move(value);
    // The icons passed in are symbols outside Latin-1, such as "⏰", so they need UTF-8 decoding,
    // unlike the plain ASCII keys.
    r.icon = QString::fromUtf8(icon);
    return r;
}

InfoRowValue toggle(const char *key, const char *zh, const char *en, bool on)
{
    InfoRowValue r = row(key, zh, en);
    r.kind = InfoRowValue::Kind::Switch;
    r.on = on;
    return r;
}

int adminCount(const GroupDetails &details)
{
    int n = 0;
    for (const GroupMember &m : details.members)
        n += m.role == QLatin1String("admin") ? 1 : 0;
    return n;
}

// The role wins over the mute: a silenced admin is still captioned as admin, and "Muted" appears
// only on someone who is neither owner nor admin.
QString memberCaption(const GroupMember &m)
{
    if (m.role == QLatin1String("owner"))
        return pick("群主", "Owner");
    if (m.role == QLatin1String("admin"))
        return pick("群管理员", "Admin");
    return m.silenced ? pick("已禁言", "Muted") : QString();
}

} // namespace

// Direct is the fallback: a kind string other than "group" or "self", even an unknown one, is
// treated as a direct chat.
RoomKind roomKind(const Room &room)
{
    if (room.kind == QLatin1String("group"))
        return RoomKind::Group;
    return room.kind == QLatin1String("self") ? RoomKind::Self : RoomKind::Direct;
}

// Contacts without a room id are skipped, and the first match in list order is returned. An empty
// result means the room has no friend behind it, which infoSections uses to leave out the remark
// and unfriend rows.
std::optional<Contact> roomContact(const Room &room, const QList<Contact> &friends)
{
    for (const Contact &c : friends)
        if (c.roomId && *c.roomId == room.id)
            return c;
    return std::nullopt;
}

QHash<qint64, Contact> friendsById(const QList<Contact> &friends)
{
    QHash<qint64, Contact> out;
    // The first contact with a given peer id wins; without the check, insert would overwrite it
    // with a later duplicate.
    for (const Contact &c : friends)
        if (!out.contains(c.peerId))
            out.insert(c.peerId, c);
    return out;
}

// Details may be null. A group then gets the plain title, and the member count joins it once
// details are passed.
QString pageTitle(const Room &room, const GroupDetails *details)
{
    if (roomKind(room) == RoomKind::Group && details)
        return pick("群聊详情（", "Group details (") + QString::number(details->members.size()) + pick("）", ")");
    return pick("聊天详情", "Chat details");
}

// The contact's own name is shown only when the displayed name differs from it, so the same name
// never stands twice in the row.
QString participantSubtitle(const std::optional<Contact> &contact)
{
    if (!contact || contact->displayName() == contact->name)
        return {};
    return pick("昵称：", "Nickname: ") + contact->name;
}

// Nobody can remove themselves. An owner may remove anyone who isn't an owner, admins included;
// any other viewer who can manage the group may remove only plain members, so one admin can't
// remove another.
bool removableBy(const GroupDetails &details, qint64 viewerId, const GroupMember &member)
{
    if (member.id == viewerId)
        return false;
    if (details.role == QLatin1String("owner") && member.role != QLatin1String("owner"))
        return true;
    return details.canManage() && member.role == QLatin1String("member");
}

// Zero and negative counts give an empty badge; 99 shows as "99" and 100 as "99+".
QString countBadge(qint64 count)
{
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

GroupSection groupSection(const GroupDetails &details, qint64 viewerId, const QList<Contact> &friends, bool showAll)
{
    GroupSection out;
    const QHash<qint64, Contact> byId = friendsById(friends);
    const qsizetype count = details.members.size();
    // Clamping to the member count keeps the at(i) calls below in range for groups smaller than
    // kVisibleMembers.
    const qsizetype shown = showAll ? count : std::min<qsizetype>(count, kVisibleMembers);
    for (qsizetype i = 0; i < shown; ++i) {
        const GroupMember &m = details.members.at(i);
        out.tiles.push_back({MemberTileValue::Kind::Member, m.id, displayNameFor(m.id, byId, m.name, &details), m.avatar,
                             memberCaption(m)});
    }
    // The invite and remove tiles carry id 0 because they stand for no member, so check the kind
    // before using the id. They come after the member tiles, which keeps a member tile's index
    // equal to its index in details.members.
    out.tiles.push_back({MemberTileValue::Kind::Invite, 0, pick("邀请", "Invite"), {}, {}});
    // Scans all members, not just the shown ones, so the remove tile stays even when the only
    // removable member is folded away.
    const bool anyRemovable = std::any_of(details.members.cbegin(), details.members.cend(), [&](const GroupMember &m) {
        return removableBy(details, viewerId, m);
    });
    if (anyRemovable)
        out.tiles.push_back({MemberTileValue::Kind::Remove, 0, pick("移出", "Remove"), {}, {}});
    if (count > kVisibleMembers)
        out.toggleText = showAll ? pick("收起", "Show less")
                                 : pick("查看全部群成员（", "All members (") + QString::number(count) + pick("）", ")");

    const bool manager = details.canManage();
    InfoSectionValue rows;
    InfoRowValue name = row("groupName", "群聊名称", "Group name", details.title);
    name.kind = manager ? InfoRowValue::Kind::Row : InfoRowValue::Kind::PlainValue;
    name.tappable = manager;
    rows.rows.push_back(name);
    rows.rows.push_back(row("groupCard", "群二维码", "Group QR code", {}, "▦"));
    InfoRowValue announcement = row("announcement", "群公告", "Announcement");
    if (!details.announcement.isEmpty())
        announcement.subtitle = details.announcement;
    else
        announcement.subtitle = manager ? pick("未设置，点按发布", "Not set. Tap to publish.") : pick("未设置", "Not set");
    // A manager can always tap, to publish or to edit. Others can tap only when there is text to
    // read, so "Not set" is inert for them.
    announcement.tappable = manager || !details.announcement.isEmpty();
    rows.rows.push_back(announcement);
    rows.rows.push_back(row("pinnedMessages", "群置顶消息", "Pinned messages"));
    out.sections.push_back(rows);

    if (manager) {
        InfoSectionValue manage;
        manage.caption = pick("管理全群", "Manage the group");
        manage.rows.push_back(row("groupManage", "群管理", "Manage group"));
        // Requests still pending keep this row visible after approval is switched off, so they can
        // still be reached. With approval on and none pending, the row shows without a badge.
        if (details.inviteApproval || details.pendingInvites > 0) {
            InfoRowValue requests = row("groupInvites", "入群申请", "Join requests");
            requests.badge = countBadge(details.pendingInvites);
            manage.rows.push_back(requests);
        }
        out.sections.push_back(manage);
    }
    return out;
}

// The order of the checks is the order of the menu, with removal last. For example, an owner
// opening an unmuted plain member in a group with two admins gets make admin, mute, transfer,
// remove; an admin opening another admin gets an empty list.
QList<MemberAction> memberActions(qint64 viewerId, const GroupMember &member, const GroupDetails &details)
{
    QList<MemberAction> out;
    if (member.id == viewerId)
        return out;
    const bool owner = details.role == QLatin1String("owner");
    const bool removable = removableBy(details, viewerId, member);
    using K = MemberAction::Kind;
    if (owner && member.role == QLatin1String("admin"))
        out.push_back({K::RemoveAdmin, false, pick("取消管理员", "Remove admin")});
    // Caps the group at three admins: with two the action is offered, with three it disappears
    // until one is demoted.
    if (owner && member.role == QLatin1String("member") && adminCount(details) < 3)
        out.push_back({K::MakeAdmin, false, pick("设为管理员", "Make admin")});
    if (removable)
        out.push_back(member.silenced ? MemberAction{K::Unmute, false, pick("解除禁言", "Unmute")}
                                      : MemberAction{K::Mute, false, pick("禁言", "Mute")});
    if (owner)
        out.push_back({K::Transfer, false, pick("群主管理权转让", "Transfer ownership")});
    if (removable)
        out.push_back({K::Remove, true, pick("移出", "Remove")});
    return out;
}

// Friends already in the group are left out. The remark is preferred as the name, but an empty
// remark counts as none.
std::vector<PeopleCandidate> inviteCandidates(const GroupDetails &details, const QList<Contact> &friends)
{
    std::vector<PeopleCandidate> out;
    for (const Contact &c : friends) {
        if (details.memberOf(c.peerId))
            continue;
        out.push_back({c.avatar, c.peerId, c.remark && !c.remark->isEmpty() ? *c.remark : c.name});
    }
    return out;
}

// Uses the same test as the remove tile in groupSection, so for the same inputs the list has
// entries whenever that tile is shown.
std::vector<PeopleCandidate> removeCandidates(const GroupDetails &details, qint64 viewerId,
                                              const QList<Contact> &friends)
{
    const QHash<qint64, Contact> byId = friendsById(friends);
    std::vector<PeopleCandidate> out;
    for (const GroupMember &m : details.members)
        if (removableBy(details, viewerId, m))
            out.push_back({m.avatar, m.id, displayNameFor(m.id, byId, m.name, &details)});
    return out;
}

// The note is only for viewers whose invitations need approval; those who can manage the group get
// nullopt.
std::optional<QString> inviteNote(const GroupDetails &details)
{
    if (details.inviteApproval && !details.canManage())
        return pick("群主已启用群聊邀请确认，邀请需群主或群管理员同意",
                    "Invitations need the owner's or an admin's approval");
    return std::nullopt;
}

// Sections come in a fixed order: head, personal settings, tools, then the way out. A group gets
// no head here, and a room with oneself has no way out.
QList<InfoSectionValue> infoSections(const InfoInputs &in)
{
    QList<InfoSectionValue> out;
    const RoomKind kind = roomKind(in.room);
    if (kind == RoomKind::Self) {
        InfoRowValue notice = row("selfNotice", "文件传输助手", "File Transfer Assistant", {}, "🖥");
        notice.subtitle = pick("在自己的手机和电脑之间传文件、图片和文字；附件保留 7 天",
                               "Send files, pictures and text between your devices. Attachments last 7 days.");
        notice.kind = InfoRowValue::Kind::PlainValue;
        notice.tappable = false;
        out.push_back({QString(), {notice}});
    } else if (kind == RoomKind::Direct) {
        InfoSectionValue head;
        head.caption = pick("聊天对象", "Chat participant");
        InfoRowValue participant;
        participant.key = QStringLiteral("participant");
        participant.kind = InfoRowValue::Kind::Participant;
        participant.title = in.room.title;
        participant.subtitle = participantSubtitle(in.contact);
        participant.icon = in.room.avatar;
        // The peer's id travels as text in the value field, and "0" means the room names no peer.
        participant.value = QString::number(in.room.peerId.value_or(0));
        head.rows.push_back(participant);
        if (in.contact)
            head.rows.push_back(row("remark", "设置备注", "Set remark", in.contact->remark.value_or(QString())));
        out.push_back(head);
    }

    InfoSectionValue mine;
    mine.caption = pick("我的聊天设置", "My settings for this chat");
    // Until group details are present, the nickname and save rows are left out while the other
    // settings still show. An empty group nickname falls back to the user's own name.
    if (kind == RoomKind::Group && in.group) {
        const QString nick = !in.group->nickname.isEmpty() ? in.group->nickname : in.myName;
        mine.rows.push_back(row("groupNickname", "我在本群的昵称", "My name in this group", nick));
        mine.rows.push_back(toggle("saved", "保存到通讯录", "Save to contacts", in.room.saved));
    }
    mine.rows.push_back(toggle("pinned", "置顶聊天", "Pin chat", in.room.pinnedAt.has_value()));
    mine.rows.push_back(toggle("muted", "消息免打扰", "Mute notifications", in.room.muted));
    mine.rows.push_back(row("background", "聊天背景", "Chat background"));
    out.push_back(mine);

    InfoSectionValue tools;
    tools.caption = pick("聊天记录与工具", "Chat history & tools");
    tools.rows.push_back(row("search", "查找聊天记录", "Search this chat", {}, "🔍"));
    tools.rows.push_back(row("scheduled", "我的定时消息", "My scheduled messages", {}, "⏰"));
    InfoRowValue clear = row("clearHistory", "清空聊天记录", "Clear chat history");
    clear.subtitle = pick("只删除本机上的聊天记录，其他人不受影响。",
                          "Deletes the history on this device only. Others are not affected.");
    tools.rows.push_back(clear);
    out.push_back(tools);

    // A group can be left even before its details have arrived, but a direct chat offers removal
    // only when a contact exists.
    if (kind == RoomKind::Group || (kind == RoomKind::Direct && in.contact)) {
        InfoRowValue leave = kind == RoomKind::Group ? row("leave", "退出群聊", "Leave group")
                                                     : row("unfriend", "删除好友", "Remove friend");
        leave.kind = InfoRowValue::Kind::Danger;
        out.push_back({QString(), {leave}});
    }
    return out;
}

} // namespace chat_info
} // namespace velmora
