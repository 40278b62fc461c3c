/*
 * Works out the whole content of the person page from one snapshot of inputs and keeps nothing
 * between calls. The contact, the pending request, self and the group member are found first;
 * names, badge, avatar and relation flags are read from them, and the section and the menu from
 * those flags. That order matters, since each step reads fields set above it. When no proof is at
 * hand, the request body for one is built from the same inputs.
 */
#include "pages/person_page/person_rules.h"

#include "l10n/localized_pick.h"
#include "state/group_details.h"

#include <QDateTime>

namespace velmora::person {

namespace {

ChoiceValue menuEntry(const QString &value, const QString &label, bool danger = false)
{
    ChoiceValue choice;
    choice.value = value;
    choice.label = label;
    choice.destructive = danger;
    return choice;
}

} // namespace

View derive(const Inputs &in, bool zh)
{
    View v;
    const QList<Contact> noContacts;
    const QList<Contact> &friends = in.contacts ? in.contacts->contacts : noContacts;
    // The first contact with this id wins; the map for the display name below keeps the first of
    // duplicates too, so both speak of the same contact.
    for (const Contact &c : friends)
        if (c.peerId == in.userId) {
            v.contact = c;
            break;
        }
    // Only an outgoing request with status 0 counts, and not one that expired or that this user
    // blocked.
    if (in.contacts)
        for (const Contact &r : in.contacts->requests)
            if (!r.incoming && r.status == 0 && !r.expired && !r.blockedByMe && r.peerId == in.userId)
                v.requestPending = true;
    v.self = in.me && *in.me == in.userId;
    if (in.group)
        v.member = in.group->memberOf(in.userId);

    QHash<qint64, Contact> byPeer;
    for (const Contact &c : friends)
        if (!byPeer.contains(c.peerId))
            byPeer.insert(c.peerId, c);
    v.displayName = displayNameFor(in.userId, byPeer, in.name, in.group ? &*in.group : nullptr);
    // A contact settles the name. The member's name counts only when it is not empty, else the
    // name the page was opened with is used.
    if (v.contact)
        v.ownName = v.contact->name;
    else if (v.member && !v.member->name.isEmpty())
        v.ownName = v.member->name;
    else
        v.ownName = in.name;
    if (v.member && v.member->role == QLatin1String("owner"))
        v.roleBadge = localizedPick(zh, "群主", "Owner");
    else if (v.member && v.member->role == QLatin1String("admin"))
        v.roleBadge = localizedPick(zh, "群管理员", "Admin");
    if (v.contact)
        v.avatarUrl = v.contact->avatar;
    else if (v.member && !v.member->avatar.isEmpty())
        v.avatarUrl = v.member->avatar;
    else if (!in.avatar.isEmpty())
        v.avatarUrl = in.avatar;
    else if (in.person)
        v.avatarUrl = in.person->avatar;
    // An unknown block state counts as not blocked. isFriend reads this flag, so a blocked contact
    // is no friend and gets the Blocked section.
    v.blocked = !v.self && in.blockedByPrivacy.value_or(false);
    v.isFriend = !v.self && v.contact && !v.blocked;
    v.signature = in.signature.isEmpty() ? in.fetchedSignature : in.signature;

    if (!v.ownName.isEmpty() && v.ownName != v.displayName)
        v.nicknameLine = localizedPick(zh, "昵称：", "Nickname: ") + v.ownName;
    if (v.member && !v.member->nickname.isEmpty() && v.member->nickname != v.displayName)
        v.groupNicknameLine = localizedPick(zh, "群昵称：", "Group name: ") + v.member->nickname;

    // For the user's own page no branch applies and the section stays None.
    if (v.isFriend)
        v.section = Section::Friend;
    else if (v.blocked)
        v.section = Section::Blocked;
    else if (!v.self)
        v.section = Section::Add;
    v.addLabel = v.requestPending ? localizedPick(zh, "已发送好友申请", "Request sent")
                                  : localizedPick(zh, "添加到通讯录", "Add to contacts");
    // The group and the card message are the two sources resolveBody can name.
    v.addPossible = !in.addProof.isEmpty() || in.group || in.cardMessageId;

    if (!v.self) {
        v.menu << menuEntry(QString::fromLatin1(kReport), localizedPick(zh, "举报", "Report"));
        v.menu << menuEntry(QString::fromLatin1(kBlock), v.blocked ? localizedPick(zh, "移出黑名单", "Unblock")
                                                                   : localizedPick(zh, "加入黑名单", "Block contact"));
    }
    if (v.isFriend || v.self || in.cardMessageId)
        v.menu << menuEntry(QString::fromLatin1(kShare), localizedPick(zh, "分享名片", "Share contact card"));
    if (v.isFriend)
        v.menu << menuEntry(QString::fromLatin1(kRemark), localizedPick(zh, "设置备注", "Set remark"));
    // The index becomes part of the value: the second action is "action:1". Reordering the actions
    // changes what a chosen value points to.
    for (std::size_t i = 0; i < in.actions.size(); ++i)
        v.menu << menuEntry(QStringLiteral("action:%1").arg(i), in.actions[i].first, in.actions[i].second);
    // Added after the opener's actions so that removing a friend stays the last entry.
    if (v.isFriend)
        v.menu << menuEntry(QString::fromLatin1(kDelete), localizedPick(zh, "删除好友", "Remove friend"), true);
    return v;
}

Json resolveBody(const Inputs &in)
{
    // The card wins when both are present; with neither, room_id is 0.
    if (in.cardMessageId)
        return Json{{"channel", "card"}, {"message_id", *in.cardMessageId}};
    return Json{{"channel", "group"}, {"room_id", in.group ? in.group->id : 0}, {"peer_id", in.userId}};
}

QString addedOn(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace velmora::person
