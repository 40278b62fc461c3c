// The server frame envelope over any text: parsing never throws, a frame is an object whose
// flags and id say what its "type" and "id" members are, every reply reads to data or an
// error code, and a request built from a frame's members carries them with its own type and
// id.
#include "fuzz_support.h"
#include "realtime/realtime_frame.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<RealtimeFrame> frame = parseRealtimeFrame(bytes);
    if (!frame)
        return 0;
    const Json &object = frame->object;
    FUZZ_CHECK(object.is_object());
    const Json &type = jsonField(object, "type");
    FUZZ_CHECK(frame->hasType == type.is_string());
    FUZZ_CHECK(frame->isPing == (type.is_string() && type.get<std::string>() == "ping"));
    const Json &id = jsonField(object, "id");
    if (!id.is_string())
        FUZZ_CHECK(frame->id.isEmpty());
    else
        FUZZ_CHECK(frame->id == QString::fromStdString(id.get<std::string>()));

    const RealtimeReply reply = readRealtimeReply(object);
    const Json &success = jsonField(object, "success");
    FUZZ_CHECK(reply.success == (success.is_boolean() && success.get<bool>()));
    FUZZ_CHECK(reply.data.is_object());
    if (reply.success) {
        FUZZ_CHECK(reply.code.isEmpty() && reply.message.isEmpty());
    } else {
        FUZZ_CHECK(reply.data.empty());
        if (jsonField(object, "code").is_null())
            FUZZ_CHECK(reply.code == QStringLiteral("ERROR"));
    }

    // The frame's members as a request payload: they come back with our type and id.
    const QString requestId = QStringLiteral("0123456789abcdef0123456789abcdef");
    const Json request = parseJson(encodeRealtimeRequest(QStringLiteral("chat"), requestId, object));
    FUZZ_CHECK(request.is_object());
    FUZZ_CHECK(jsonText(request["type"]) == QStringLiteral("chat"));
    FUZZ_CHECK(jsonText(request["id"]) == requestId);
    FUZZ_CHECK(request.size() == object.size() + (object.contains("type") ? 0 : 1) +
                                     (object.contains("id") ? 0 : 1));
    return 0;
}
