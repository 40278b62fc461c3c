// The chat list's service operations: new groups, the file-transfer room, room settings.

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "data/repository.h"

#include <cstdint>

namespace velmora {

// Reads each field on its own, so one missing or mistyped field does not spoil the others; an
// answer that is no object gives the default settings.
RoomSettings RoomSettings::fromAnswer(const Json &answer)
{
    RoomSettings out;
    if (!answer.is_object())
        return out;
    // A value such as 1.5 or "12" leaves pinnedAt at its default.
    if (answer.contains("pinned_at") && answer["pinned_at"].is_number_integer())
        out.pinnedAt = answer["pinned_at"].get<qint64>();
    // Only the JSON boolean counts: 1 or "true" reads as false. contains() must come first,
    // because operator[] on a const object needs the key to exist.
    out.muted = answer.contains("muted") && answer["muted"] == Json(true);
    out.saved = answer.contains("saved") && answer["saved"] == Json(true);
    return out;
}

std::optional<qint64> createdGroupRoom(const Json &answer)
{
    if (!answer.is_object() || !answer.contains("room_id") || !answer["room_id"].is_number_integer())
        return std::nullopt;
    // An unsigned value past the signed range is no room id.
    if (answer["room_id"].is_number_unsigned() && answer["room_id"].get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    // Zero and negative ids pass here; fileAssistantRoomOf adds the check for a positive id.
    return answer["room_id"].get<qint64>();
}

std::optional<qint64> fileAssistantRoomOf(const Json &answer)
{
    const std::optional<qint64> room = createdGroupRoom(answer);
    return room && *room > 0 ? room : std::nullopt;
}

QCoro::Task<qint64> Repository::createGroup(QString title, std::vector<qint64> peerIds, QString requestKey) const
{
    // Starting from an array makes an empty peer list go out as [] and not as null.
    Json ids = Json::array();
    for (const qint64 id : peerIds)
        ids.push_back(id);
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["peer_ids"] = std::move(ids);
    body["request_id"] = requestKey.toStdString();
    const Json answer = co_await post(QStringLiteral("user@qel_chat_user_create_group"), std::move(body));
    const std::optional<qint64> room = createdGroupRoom(answer);
    // Without a readable id the caller gets an exception, never a made-up room number.
    if (!room)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Group was not created"));
    co_return *room;
}

QCoro::Task<qint64> Repository::fileAssistantRoom() const
{
    const Json answer = co_await post(QStringLiteral("user@qel_chat_user_file_assistant"), Json::object());
    const std::optional<qint64> room = fileAssistantRoomOf(answer);
    if (!room)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("File assistant room missing"));
    co_return *room;
}

QCoro::Task<RoomSettings> Repository::roomSettings(qint64 roomId, std::optional<bool> muted,
                                                   std::optional<bool> pinned, std::optional<bool> saved) const
{
    // A setting that is not given is left out of the body, which differs from sending false: room
    // 7 with only pinned set to true sends {"room_id":7,"pinned":true}.
    Json body = Json::object();
    body["room_id"] = roomId;
    if (pinned)
        body["pinned"] = *pinned;
    if (muted)
        body["muted"] = *muted;
    if (saved)
        body["saved"] = *saved;
    const Json answer = co_await post(QStringLiteral("user@qel_chat_user_room_settings"), std::move(body));
    // The result is what the service answered, not an echo of the arguments.
    co_return RoomSettings::fromAnswer(answer);
}

} // namespace velmora
