#include "pages/conversation_page/conversation_header.h"

#include "data/chat_models.h"
#include "realtime/realtime_socket.h"

namespace velmora {

namespace {
QString pick(bool zh, const char *chinese, const char *english)
{
    return QString::fromUtf8(zh ? chinese : english);
}
} // namespace

QString headerTitle(const Room *room, bool zh)
{
    if (!room)
        return {};
    if (room->kind == QLatin1String("self"))
        return pick(zh, "文件传输助手", "File Transfer Assistant");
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
        return pick(zh, "连接中…", "Connecting…");
    case LinkStatus::offline:
        break;
    }
    return pick(zh, "未连接", "Not connected");
}

std::optional<QString> composerMutedText(const GroupDetails *group, qint64 me, bool zh)
{
    if (!group)
        return std::nullopt;
    if (const auto member = group->memberOf(me); member && member->silenced)
        return pick(zh, "你已被禁言", "You are muted");
    if (group->muteAll && !group->canManage())
        return pick(zh, "全员禁言中", "Only the owner and admins can speak");
    return std::nullopt;
}

bool conferenceBannerVisible(bool conferenceRunning, bool ownCallIdle, std::optional<qint64> ownCallRoom,
                             qint64 roomId)
{
    if (!conferenceRunning)
        return false;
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
    return !operatorSide || nowSeconds < replyUntil;
}

QString consultHintText(const BusinessState &state, bool zh)
{
    if (state.closed)
        return pick(zh, "本次咨询已结束", "This consult has ended.");
    if (state.operatorSide)
        return pick(zh, "回复用户咨询；回复不会延长 24 小时接待期限。",
                    "Answer the customer; replies do not extend the 24-hour window.");
    return pick(zh, "由应用号经营者接待，关注不会自动订阅消息。",
                "The application account team answers here; following does not subscribe to updates.");
}

QString consultWaitText(const BusinessState &state, bool zh)
{
    if (state.operatorSide)
        return pick(zh, "等待用户发送新的咨询后才能回复", "Wait for a new customer request before replying");
    return pick(zh, "本次咨询已结束", "This consult has ended");
}

} // namespace velmora
