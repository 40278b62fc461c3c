/*
 * Turns room, summary and notice data into display strings and marks, keeping no state between
 * calls but two shared text tables. A room row gets its title and badge first, then its time, then
 * one source for the preview line: a draft, else the latest entry, else a group's member count.
 * Room rows and notice rows share the helpers for count and time.
 */
#include "pages/chats_page/room_row_presenter.h"

#include "core/format/format.h"
#include "core/format/time_labels.h"
#include "data/bubble_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"
#include "realtime/message_preview.h"

#include <QDateTime>

namespace velmora {

namespace {

bool isPlaceholder(QChar c)
{
    // This is the private use area of Unicode's basic plane, so each placeholder is one QChar and
    // the scan can go unit by unit.
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}

const AppLocalizations &texts(bool zh)
{
    static const AppLocalizationsZh chinese;
    static const AppLocalizationsEn english;
    if (zh)
        return chinese;
    return english;
}

} // namespace

QString draftPreview(bool zh, const QString &draft, const DraftItems &items)
{
    // Plain runs between placeholders are copied whole, with `from` marking where the next run
    // starts. For "a", an unmapped placeholder and "b", the runs "a" and "b" join to "ab".
    QString out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < draft.size(); ++i) {
        const QChar c = draft[i];
        if (!isPlaceholder(c))
            continue;
        out += QStringView(draft).mid(from, i - from);
        from = i + 1;
        const auto it = items.constFind(c);
        if (it == items.constEnd())
            continue;
        // The name belongs to the file branch only, since + binds tighter than the conditional.
        out += it->kind == QLatin1String("image") ? localizedPick(zh, "[图片]", "[Photo]")
                                                  : localizedPick(zh, "[文件] ", "[File] ") + it->name;
    }
    out += QStringView(draft).mid(from);
    return collapseWhitespace(out);
}

QString badgeCountText(std::int64_t count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString rowTimeLabel(bool zh, const QString &localeTag, std::int64_t seconds, std::int64_t nowMs)
{
    return shortTimeLabel(zh, localeTag, seconds, nowMs ? nowMs : QDateTime::currentMSecsSinceEpoch());
}

RoomRow presentRoomRow(const RoomRowInput &in)
{
    const Room &room = *in.room;
    const ConversationSummary *summary = in.summary;
    const bool zh = in.zh;
    RoomRow row;
    row.title = room.kind == QLatin1String("self")
                    ? localizedPick(zh, "文件传输助手", "File Transfer Assistant")
                    : room.title;

    const std::int64_t unread = summary ? summary->unread : 0;
    // A muted room never shows a number: its unread messages fall to the dot, as does a manual
    // unread mark with no unread messages.
    if (unread > 0 && !room.muted) {
        row.badge = RowBadge::Count;
        row.badgeText = badgeCountText(unread);
    } else if (unread > 0 || (summary && summary->manualUnread)) {
        row.badge = RowBadge::Dot;
    }

    const ChatEntry *latest = summary && summary->latest ? &*summary->latest : nullptr;
    if (latest)
        row.time = rowTimeLabel(zh, in.localeTag, latest->timestamp, in.nowMs);

    if (summary && summary->mentioned)
        row.mark = localizedPick(zh, "[有人@我]", "[You were mentioned]") + QLatin1Char(' ');
    // The selected row ignores its draft and shows the latest entry instead.
    const QString draft =
        in.selected || !summary ? QString() : draftPreview(zh, summary->draft, in.draftItems ? *in.draftItems : DraftItems{});
    if (!draft.isEmpty()) {
        row.mark += localizedPick(zh, "[草稿]", "[Draft]") + QLatin1Char(' ');
        // A draft displaces the whole message branch, so delivery mark, unread prefix and receipt
        // stay unset.
        row.text = draft;
    } else if (!latest) {
        if (room.kind == QLatin1String("group"))
            row.text = memberCountText(room.memberCount, zh);
    } else {
        if (latest->delivery == Delivery::failed)
            row.delivery = RowDelivery::Failed;
        else if (latest->delivery == Delivery::sending)
            row.delivery = RowDelivery::Sending;
        // The muted badge is only a dot, so the number goes into the text: 5 unread gives "[5
        // unread] ", while 1 adds no prefix.
        if (room.muted && unread >= 2)
            row.text = QLatin1Char('[') + QString::number(unread) + localizedPick(zh, " 条未读", " unread") +
                       QStringLiteral("] ");
        const bool group = room.kind == QLatin1String("group");
        row.text += messagePreview(texts(zh), *latest, in.myId,
                                   group ? std::optional<QString>(in.senderName) : std::nullopt);
        // An entry without a message id counts as sent. With peerRead 41, id 41 is read and id 42
        // is only sent.
        if (showsReceipt(*latest, latest->userId == in.myId))
            row.receipt = latest->messageId && *latest->messageId <= in.peerRead ? RowReceipt::Read : RowReceipt::Sent;
    }
    row.mutedMark = room.muted;
    return row;
}

NoticeRow presentNoticeRow(const NoticeSummary &summary, bool zh, const QString &localeTag, std::int64_t nowMs)
{
    NoticeRow row;
    row.title = localizedPick(zh, "服务通知", "Service notices");
    if (summary.latestCreatedAt > 0)
        row.time = rowTimeLabel(zh, localeTag, summary.latestCreatedAt, nowMs);
    if (summary.unread > 0)
        row.badgeText = badgeCountText(summary.unread);
    row.preview = summary.latestTitle;
    return row;
}

} // namespace velmora
