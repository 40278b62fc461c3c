/*
 * Decodes incoming realtime frames and replies and encodes outgoing requests, without keeping
 * state. Unexpected field types are tolerated: they leave defaults instead of failing the frame.
 */
#include "realtime/realtime_frame.h"

namespace velmora {

std::optional<RealtimeFrame> parseRealtimeFrame(QByteArrayView utf8)
{
    if (utf8.size() > kMaxRealtimeMessageBytes)
        return std::nullopt;
    // The one reader of outside JSON text, with its limits.
    Json object = parseJson(QByteArray::fromRawData(utf8.data(), utf8.size()));
    if (!object.is_object())
        return std::nullopt;
    RealtimeFrame frame;
    const Json &type = jsonField(object, "type");
    frame.hasType = type.is_string();
    frame.isPing = frame.hasType && type.get_ref<const std::string &>() == "ping";
    const Json &id = jsonField(object, "id");
    if (id.is_string())
        frame.id = toQString(id.get<std::string>());
    // Moved last, because `type` and `id` refer into this object.
    frame.object = std::move(object);
    return frame;
}

RealtimeReply readRealtimeReply(const Json &frame)
{
    RealtimeReply reply;
    const Json &success = jsonField(frame, "success");
    // Only a JSON true counts; the text "true" or the number 1 is read as a failure.
    reply.success = success.is_boolean() && success.get<bool>();
    if (reply.success) {
        reply.data = jsonObjectOrEmpty(jsonField(frame, "data"));
        return reply;
    }
    const Json &code = jsonField(frame, "code");
    reply.code = code.is_null() ? QStringLiteral("ERROR") : jsonText(code);
    reply.message = jsonText(jsonField(frame, "error"));
    return reply;
}

QByteArray encodeRealtimeRequest(const QString &type, const QString &id, const Json &payload)
{
    // Works on a copy, so the caller's payload keeps its own fields.
    Json frame = payload.is_object() ? payload : Json::object();
    frame["type"] = type.toStdString();
    frame["id"] = id.toStdString();
    return QByteArray::fromStdString(compactJson(frame));
}

} // namespace velmora
