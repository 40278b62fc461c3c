/*
 * Turns the service's JSON about calls into plain values and writes a call back to JSON. The
 * readers are stateless and can run in any order; a value of the wrong shape becomes a default, an
 * absent optional or a skipped entry, so callers can't tell malformed input from missing input.
 */
#include "calls/call_info.h"

namespace velmora {

namespace {

// Keeps "absent" apart from 0: 42 and " 42 " both give 42, while null, 42.5 and "4x" give nothing.
std::optional<std::int64_t> optionalId(const Json &value)
{
    if (value.is_number_integer())
        return jsonInt(value);
    if (value.is_string()) {
        bool ok = false;
        const qlonglong parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace

CallInfo CallInfo::fromJson(const Json &json, bool group)
{
    CallInfo call;
    call.id = jsonInt(jsonField(json, "id"));
    call.roomId = jsonInt(jsonField(json, "room_id"));
    call.callerId = jsonInt(jsonField(json, "caller_id"));
    call.calleeId = optionalId(jsonField(json, "callee_id"));
    const Json &mode = jsonField(json, "mode");
    // The type test must come first, since get_ref throws on a value that isn't a string.
    call.mode = mode.is_string() && mode.get_ref<const std::string &>() == "video" ? QStringLiteral("video")
                                                                                   : QStringLiteral("audio");
    call.state = jsonText(jsonField(json, "state"));
    call.reason = jsonText(jsonField(json, "reason"));
    call.createdAt = jsonInt(jsonField(json, "created_at"));
    call.acceptedAt = optionalId(jsonField(json, "accepted_at"));
    call.endedAt = optionalId(jsonField(json, "ended_at"));
    const Json &flag = jsonField(json, "group");
    // A true argument wins over a false in the JSON; 1 or "true" in the field doesn't count.
    call.group = group || (flag.is_boolean() && flag.get<bool>());
    return call;
}

Json CallInfo::toJson() const
{
    // Absent values are written as null, which optionalId reads back as absent.
    auto orNull = [](const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(nullptr); };
    Json json = Json::object();
    json["id"] = id;
    json["room_id"] = roomId;
    json["caller_id"] = callerId;
    json["callee_id"] = orNull(calleeId);
    // Qualified because the member toJson hides the free function of that name.
    json["mode"] = velmora::toJson(mode);
    json["state"] = velmora::toJson(state);
    json["reason"] = velmora::toJson(reason);
    json["created_at"] = createdAt;
    json["accepted_at"] = orNull(acceptedAt);
    json["ended_at"] = orNull(endedAt);
    return json;
}

ConferenceMember ConferenceMember::fromJson(const Json &json)
{
    return ConferenceMember{jsonInt(jsonField(json, "id")), jsonText(jsonField(json, "identity")),
                            jsonText(jsonField(json, "name"))};
}

QList<ConferenceMember> readConferenceMembers(const Json &participants)
{
    QList<ConferenceMember> members;
    if (!participants.is_array())
        return members;
    // Entries that aren't objects are dropped, so [{…}, 5, {…}] gives two members.
    for (const Json &entry : participants)
        if (entry.is_object())
            members.append(ConferenceMember::fromJson(entry));
    return members;
}

std::vector<Json> readIceServers(const Json &value)
{
    std::vector<Json> servers;
    if (!value.is_array())
        return servers;
    // Only the entry's type is tested; its contents are copied unchecked.
    for (const Json &entry : value)
        if (entry.is_object())
            servers.push_back(entry);
    return servers;
}

} // namespace velmora
