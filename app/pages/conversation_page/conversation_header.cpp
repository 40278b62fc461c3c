/*
 * Turns room, group, link and call values into the texts and yes/no answers shown around a
 * conversation. The functions keep no state and take the language and the time as arguments.
 * Business rooms go through BusinessState::of() first, and the consult texts are chosen from its
 * result.
 */
#include "pages/conversation_page/conversation_header.h"

#include "data/chat_models.h"
#include "l10n/localized_pick.h"
#include "realtime/realtime_socket.h"

namespace velmora {

QString headerTitle(const Room *room, bool zh)
{
    if (!room)
        return {};
    if (room->kind == QLatin1String("self"))
        return localizedPick(zh, "文件传输助手", "File Transfer Assistant");
    // The count is filled into the bracket part alone, before it is joined on, so a title that
    // itself contains "%1" stays as it is.
    if (room->kind == QLatin1String("group"))
        return zh ? room->title + QStringLiteral("（%1）").arg(room->memberCount)
                  : room->title + QStringLiteral(" (%1)").arg(room->memberCount);
    return room->title;
}

QString linkStatusText(LinkStatus status, bool zh)
{
    switch (status) {
    case LinkStatus::online:
        return {};
    case LinkStatus::connecting:
        return localizedPick(zh, "连接中…", "Connecting…");
    case LinkStatus::offline:
        break;
    }
    return localizedPick(zh, "未连接", "Not connected");
}

std::optional<QString> composerMutedText(const GroupDetails *group, qint64 me, bool zh)
{
    if (!group)
        return std::nullopt;
    // A personal mute is tested first and also holds for managers, whom the group-wide mute below
    // exempts.
    if (const auto member = group->memberOf(me); member && member->silenced)
        return localizedPick(zh, "你已被禁言", "You are muted");
    if (group->muteAll && !group->canManage())
        return localizedPick(zh, "全员禁言中", "Only the owner and admins can speak");
    return std::nullopt;
}

bool conferenceBannerVisible(bool conferenceRunning, bool ownCallIdle, std::optional<qint64> ownCallRoom,
                             qint64 roomId)
{
    if (!conferenceRunning)
        return false;
    // With the user's call in room 7, the banner is hidden in room 7 and shown in room 8.
    return ownCallIdle || ownCallRoom != roomId;
}

BusinessState BusinessState::of(const Json &business)
{
    const Json &map = jsonObjectOrEmpty(business);
    BusinessState s;
    s.operatorSide = jsonField(map, "operator") == Json(true);
    s.closed = jsonField(map, "closed") == Json(true);
    s.replyUntil = jsonInt(jsonField(map, "reply_until"));
    s.publicId = jsonText(jsonField(map, "public_id"));
    s.serviceId = jsonField(map, "service_id");
    return s;
}

bool BusinessState::canReply(qint64 nowSeconds) const
{
    if (closed)
        return false;
    // The end is exclusive: with replyUntil 1000 the operator can answer at 999 but not at 1000.
    return !operatorSide || nowSeconds < replyUntil;
}

QString consultHintText(const BusinessState &state, bool zh)
{
    if (state.closed)
        return localizedPick(zh, "本次咨询已结束", "This consult has ended.");
    if (state.operatorSide)
        return localizedPick(zh, "回复用户咨询；回复不会延长 24 小时接待期限。",
                             "Answer the customer; replies do not extend the 24-hour window.");
    return localizedPick(
        zh, "由应用号经营者接待，关注不会自动订阅消息。",
        "The application account team answers here; following does not subscribe to updates.");
}

QString consultWaitText(const BusinessState &state, bool zh)
{
    // An operator gets this text for a closed consult as well as for an expired window; a customer
    // waits only when it is closed.
    if (state.operatorSide)
        return localizedPick(zh, "等待用户发送新的咨询后才能回复",
                             "Wait for a new customer request before replying");
    return localizedPick(zh, "本次咨询已结束", "This consult has ended");
}

} // namespace velmora
