/*
 * Reads the group code and join-request answers into value types and implements the group code
 * calls of `MineRepository`. Each call builds a JSON object, awaits the client and hands the
 * answer to the matching `fromJson`. Reads travel as GET with their fields in the query; resetting
 * a code and joining travel as POST with an empty query and the fields in the body.
 */
#include "data/group_codes.h"

#include "core/api/api_client.h"
#include "core/format/format.h"
#include "data/json_fields.h"
#include "data/mine.h"

namespace velmora {

GroupInvite GroupInvite::fromJson(const Json &map)
{
    // Both people are reduced to objects first, so the field reads below work the same when one of
    // them is missing or malformed.
    const Json &inviter = jsonObjectOrEmpty(jsonField(map, "inviter"));
    const Json &invitee = jsonObjectOrEmpty(jsonField(map, "invitee"));
    GroupInvite invite;
    invite.id = jsonInt(jsonField(map, "id"));
    invite.inviterName = textAt(inviter, "name");
    invite.inviteeId = jsonInt(jsonField(invitee, "id"));
    invite.inviteeName = textAt(invitee, "name");
    invite.inviteeAvatar = textAt(invitee, "avatar");
    return invite;
}

QList<GroupInvite> groupInvitesFromAnswer(const Json &answer)
{
    QList<GroupInvite> invites;
    for (const Json &item : jsonMaps(jsonField(answer, "list")))
        invites.push_back(GroupInvite::fromJson(item));
    return invites;
}

GroupCode GroupCode::fromJson(const Json &map)
{
    // `intOrNull` keeps a missing expiry apart from a number; a plain integer read would lose the
    // "does not expire" case.
    return {textAt(map, "token"), intOrNull(jsonField(map, "expires_at"))};
}

GroupPreview GroupPreview::fromJson(const Json &map)
{
    GroupPreview preview;
    preview.roomId = jsonInt(jsonField(map, "room_id"));
    preview.title = textAt(map, "title");
    preview.memberCount = jsonInt(jsonField(map, "member_count"));
    // Faces keep the order of the answer, and elements that are not objects are left out.
    for (const Json &face : jsonMaps(jsonField(map, "faces")))
        preview.faces.push_back({jsonInt(jsonField(face, "id")), textAt(face, "name"), textAt(face, "avatar")});
    preview.sharerName = textAt(jsonObjectOrEmpty(jsonField(map, "sharer")), "name");
    // Compared with the JSON value true, so 1 or "true" leaves the flag off.
    preview.joined = jsonField(map, "joined") == Json(true);
    preview.approval = jsonField(map, "approval") == Json(true);
    return preview;
}

GroupJoinResult GroupJoinResult::fromJson(const Json &map)
{
    return {jsonField(map, "pending") == Json(true), jsonInt(jsonField(map, "room_id"))};
}

namespace {

// Shared by lookup and join, which send the same "group_code" field, one as the query and the
// other as the body.
Json groupCodeFields(const QString &code)
{
    Json fields = Json::object();
    fields["group_code"] = toJson(code);
    return fields;
}

} // namespace

QCoro::Task<GroupCode> MineRepository::groupCode(qint64 roomId)
{
    Json query = Json::object();
    query["room_id"] = roomId;
    const Json answer = co_await m_client->call(QStringLiteral("user@qel_chat_user_group_code"), QStringLiteral("GET"),
                                                std::move(query));
    co_return GroupCode::fromJson(answer);
}

// The answer has the same shape as that of `groupCode`, so the caller gets the code to show
// without a second request.
QCoro::Task<GroupCode> MineRepository::resetGroupCode(qint64 roomId, int days)
{
    Json body = Json::object();
    body["room_id"] = roomId;
    body["days"] = days;
    const Json answer = co_await m_client->call(QStringLiteral("user@qel_chat_user_group_code_reset"),
                                                QStringLiteral("POST"), Json::object(), std::move(body));
    co_return GroupCode::fromJson(answer);
}

QCoro::Task<GroupPreview> MineRepository::lookupGroupCode(QString code)
{
    const Json answer = co_await m_client->call(QStringLiteral("user@qel_chat_user_group_code_lookup"),
                                                QStringLiteral("GET"), groupCodeFields(code));
    co_return GroupPreview::fromJson(answer);
}

QCoro::Task<GroupJoinResult> MineRepository::joinGroupByCode(QString code)
{
    const Json answer = co_await m_client->call(QStringLiteral("user@qel_chat_user_group_code_join"),
                                                QStringLiteral("POST"), Json::object(), groupCodeFields(code));
    co_return GroupJoinResult::fromJson(answer);
}

} // namespace velmora
