/*
 * Turns a chat entry or a call record into one line of Chinese or English text. A recalled entry
 * is settled first, then its kind selects a bracketed tag, a call line or the whitespace-collapsed
 * body, and a sender prefix goes on last. Call entries pass through callRecordText with the
 * reader's own id, so the same record reads differently for the two ends. Both functions only
 * format what they are given and keep no state.
 */
#include "realtime/message_preview.h"

#include "core/format/format.h"
#include "data/chat_models.h"
#include "l10n/app_localizations.h"
#include "l10n/localized_pick.h"

namespace velmora {

// The outcome depends on the recorded reason, on whether acceptedAt is set and on which side the
// reader was. With viewer 7, callerId 9 and reason "cancelled", a one-to-one voice call reads
// "Voice call · Cancelled by caller"; for viewer 9 it ends in "Cancelled".
QString callRecordText(const AppLocalizations &texts, const CallRecord &record, std::int64_t viewerId)
{
    const bool video = record.isVideo();
    const QString kind = record.group ? (video ? localizedPick(texts, "群视频通话", "Group video call")
                                               : localizedPick(texts, "群语音通话", "Group voice call"))
                                      : (video ? localizedPick(texts, "视频通话", "Video call")
                                               : localizedPick(texts, "语音通话", "Voice call"));
    const bool caller = viewerId == record.callerId;
    const bool answered = record.acceptedAt.has_value();
    const QString &reason = record.reason;
    QString outcome;
    // A duration needs an accepted call: a "hangup" without acceptedAt falls through to the plain
    // "Call ended", as does any reason not listed here.
    if (reason == QLatin1String("hangup") && answered)
        outcome = localizedPick(texts, "通话时长 ", "Duration ") + formatClock(record.duration());
    else if (reason == QLatin1String("cancelled"))
        outcome = caller ? localizedPick(texts, "已取消", "Cancelled")
                         : localizedPick(texts, "对方已取消", "Cancelled by caller");
    else if (reason == QLatin1String("rejected"))
        outcome = caller ? localizedPick(texts, "对方已拒绝", "Declined")
                         : localizedPick(texts, "已拒绝", "Declined");
    else if (reason == QLatin1String("timeout") && !answered)
        outcome = caller ? localizedPick(texts, "对方未接听", "No answer")
                         : localizedPick(texts, "未接听", "Missed");
    else if (reason == QLatin1String("timeout"))
        outcome = localizedPick(texts, "通话连接超时", "Call timed out");
    else if (reason == QLatin1String("disconnected"))
        outcome = localizedPick(texts, "连接已中断", "Disconnected");
    else if (reason == QLatin1String("connection_failed"))
        outcome = localizedPick(texts, "网络连接失败，通话已结束", "Network failed; call ended");
    else if (reason == QLatin1String("media_failed"))
        outcome =
            localizedPick(texts, "设备未能就绪，通话已结束", "Microphone or camera unavailable; call ended");
    else if (reason == QLatin1String("duration_limit"))
        outcome = localizedPick(texts, "已达到单次通话时长上限", "Call length limit reached");
    else
        outcome = localizedPick(texts, "通话已结束", "Call ended");
    return kind + QStringLiteral(" · ") + outcome;
}

QString messagePreview(const AppLocalizations &texts, const ChatEntry &entry, std::int64_t myUserId,
                       const std::optional<QString> &sender)
{
    const bool mine = entry.userId == myUserId;
    // Tested before the kind, so a recalled image gives the recall line and not "[Photo]", and no
    // sender prefix is put in front of it.
    if (entry.recalledAt) {
        if (mine)
            return localizedPick(texts, "你撤回了一条消息", "You recalled a message");
        // A name passed by the caller wins over the one stored in the entry.
        const QString who = sender.value_or(entry.senderName);
        return texts.isChinese() ? QStringLiteral("“") + who + QStringLiteral("”撤回了一条消息")
                                 : who + QStringLiteral(" recalled a message");
    }
    const QString &kind = entry.kind;
    QString content;
    if (kind == QLatin1String("image")) {
        content = localizedPick(texts, "[图片]", "[Photo]");
    } else if (kind == QLatin1String("file")) {
        content = localizedPick(texts, "[文件] ", "[File] ") +
                  (entry.attachment ? entry.attachment->name : entry.body);
    } else if (kind == QLatin1String("voice")) {
        // A missing attachment or duration counts as one second, giving "[Voice] 1″".
        const std::int64_t seconds =
            entry.attachment && entry.attachment->duration ? *entry.attachment->duration : 1;
        content =
            localizedPick(texts, "[语音] ", "[Voice] ") + QString::number(seconds) + QStringLiteral("″");
    } else if (kind == QLatin1String("video")) {
        content = localizedPick(texts, "[视频]", "[Video]");
    } else if (kind == QLatin1String("call")) {
        content = entry.call ? callRecordText(texts, *entry.call, myUserId)
                             : localizedPick(texts, "通话已结束", "Call ended");
    } else {
        content = collapseWhitespace(entry.body);
    }
    // The prefix is decided after the content is built: with sender "A", an image from someone
    // else gives "A: [Photo]", while the reader's own image stays "[Photo]".
    if (!sender || mine || kind == QLatin1String("system") || kind == QLatin1String("call"))
        return content;
    return *sender + localizedPick(texts, "：", ": ") + content;
}

} // namespace velmora
