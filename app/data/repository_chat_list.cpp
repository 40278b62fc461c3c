// The chat list's service operations: new groups, the file-transfer room, room settings.

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "data/repository.h"

namespace velmora {

QCoro::Task<qint64> Repository::createGroup(QString title, std::vector<qint64> peerIds, QString requestKey) const
{
    Json ids = Json::array();
    for (const qint64 id : peerIds)
        ids.push_back(id);
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["peer_ids"] = std::move(ids);
    body["request_id"] = requestKey.toStdString();
    const Json answer = co_await post(QStringLiteral("user@qel_chat_user_create_group"), std::move(body));
    if (!answer.is_object() || !answer.contains("room_id") || !answer["room_id"].is_number_integer())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Group was not created"));
    co_return answer["room_id"].get<qint64>();
}

QCoro::Task<qint64> Repository::fileAssistantRoom() const
{
    const Json answer = co_await post(QStringLiteral("user@qel_chat_user_file_assistant"), Json::object());
    if (!answer.is_object() || !answer.contains("room_id") || !answer["room_id"].is_number_integer() ||
        answer["room_id"].get<qint64>() <= 0)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("File assistant room missing"));
    co_return answer["room_id"].get<qint64>();
}

QCoro::Task<RoomSettings> Repository::roomSettings(qint64 roomId, std::optional<bool> muted,
                                                   std::optional<bool> pinned, std::optional<bool> saved) const
{
    Json body = Json::object();
    body["room_id"] = roomId;
    if (pinned)
        body["pinned"] = *pinned;
    if (muted)
        body["muted"] = *muted;
    if (saved)
        body["saved"] = *saved;
    const Json answer = co_await post(QStringLiteral("user@qel_chat_user_room_settings"), std::move(body));
    RoomSettings out;
    if (answer.is_object()) {
        if (answer.contains("pinned_at") && answer["pinned_at"].is_number_integer())
            out.pinnedAt = answer["pinned_at"].get<qint64>();
        out.muted = answer.contains("muted") && answer["muted"] == Json(true);
        out.saved = answer.contains("saved") && answer["saved"] == Json(true);
    }
    co_return out;
}

} // namespace velmora
