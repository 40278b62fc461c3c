/*
 * Decides what the group card and the join page show, as plain functions on data the callers
 * already hold. cardFacts prefers the group details and falls back to the room and the directory's
 * people; cardTitle then formats the title and count it found. Texts are made in the language
 * current at the call, so a caller has to ask again after a language change. chatRoomOf guards the
 * step from a service answer to an opened chat.
 */
#include "pages/group_card_page/group_card_rules.h"

#include "core/api/api_exception.h"
#include "core/format/time_labels.h"
#include "l10n/localized_pick.h"

namespace velmora::group_card {

CardFacts cardFacts(const Room &room, const GroupDetails *details, const RoomDirectory *directory)
{
    CardFacts facts;
    if (details && !details->members.isEmpty()) {
        // Only the faces are capped, not the count: a group of 9 shows 4 faces and "(9)".
        for (qsizetype i = 0; i < details->members.size() && i < 4; ++i) {
            const GroupMember &m = details->members.at(i);
            facts.faces.push_back({m.id, m.name, m.avatar});
        }
        facts.title = details->title;
        facts.count = details->members.size();
        return facts;
    }
    for (const std::int64_t id : room.faces) {
        const Person *person = nullptr;
        // An id without a known person, or without a directory at all, still yields a face with an
        // empty name and avatar, so the number of faces does not shrink.
        if (directory)
            if (const auto it = directory->people.constFind(id); it != directory->people.constEnd())
                person = &*it;
        facts.faces.push_back({id, person ? person->name : QString(), person ? person->avatar : QString()});
    }
    facts.title = room.title;
    facts.count = room.memberCount;
    return facts;
}

QString cardTitle(const QString &title, qint64 count)
{
    if (count < 1)
        return title;
    const QString n = QString::number(count);
    return localizedPick(title + QStringLiteral("（") + n + QStringLiteral("人）"), title + QStringLiteral(" (") + n + QStringLiteral(")"));
}

QString validityText(std::optional<qint64> expiresAt)
{
    // No value means a code without an end, not an unknown one; the card page returns an empty
    // text itself while it has no code.
    if (!expiresAt)
        return localizedPick("该二维码长期有效", "This QR code does not expire");
    const bool chinese = appShowsChinese();
    // The end is in seconds and the formatter is given milliseconds: 1700000000 becomes
    // 1700000000000.
    const QString date = formatSkeleton(chinese ? QStringLiteral("zh-CN") : QStringLiteral("en-US"), QStringLiteral("yMMMd"),
                                        *expiresAt * 1000);
    return chinese ? QStringLiteral("该二维码 ") + date + QStringLiteral(" 前有效") : QStringLiteral("Valid until ") + date;
}

QString cardHint()
{
    return localizedPick("扫一扫上面的二维码，加入群聊", "Scan this QR code to join the group");
}

QList<ValidityChoice> validityChoices()
{
    // The days go unchanged from the chosen entry to resetGroupCode, so a label and its number
    // must be changed together.
    return {{7, localizedPick("7 天", "7 days")}, {30, localizedPick("30 天", "30 days")},
            {0, localizedPick("长期有效", "No time limit")}};
}

QString previewTitle(const GroupPreview &preview)
{
    // Unlike cardTitle, this shows the count whatever it is: 0 members gives "(0)".
    const QString n = QString::number(preview.memberCount);
    return localizedPick(preview.title + QStringLiteral("（") + n + QStringLiteral("人）"),
                         preview.title + QStringLiteral(" (") + n + QStringLiteral(")"));
}

QString sharerText(const GroupPreview &preview)
{
    if (preview.sharerName.isEmpty())
        return {};
    return localizedPick(QStringLiteral("来自 ") + preview.sharerName + QStringLiteral(" 分享的群二维码"),
                         QStringLiteral("Shared by ") + preview.sharerName);
}

bool showsApprovalHint(const GroupPreview &preview)
{
    // A viewer who is already in the group needs no approval, so the hint would contradict the
    // "Open chat" button.
    return preview.approval && !preview.joined;
}

QString joinButtonLabel(const GroupPreview &preview)
{
    // Membership is tested before approval, in the same order as the join page's actTask, so the
    // label names what the button will do.
    if (preview.joined)
        return localizedPick("进入群聊", "Open chat");
    return preview.approval ? localizedPick("申请加入群聊", "Ask to join") : localizedPick("加入群聊", "Join group");
}

qint64 chatRoomOf(qint64 roomId)
{
    // Throwing here stops the caller before it navigates; 1 is the lowest id let through.
    if (roomId < 1)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Group room missing"));
    return roomId;
}

} // namespace velmora::group_card
